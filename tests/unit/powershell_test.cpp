#include <gtest/gtest.h>

#include "common/quote.h"
#include "common/text.h"
#include "fake/app_fixture.h"
#include "product/location.h"
#include "sysaccess/powershell.h"
#include "product/navpowershell.h"

namespace ferrule::testing {
namespace {

class PowerShellTest : public AppTest {
 protected:
  const std::string script = "C:\\Users\\user1\\Temp\\ferrule.ps1";
  std::string scriptSeen;
  std::string scriptBytes;
  void SetUp() override {
    m.onProcess = [this](const ProcessCall&) {
      scriptSeen = m.PsScriptText(script);
      scriptBytes = m.FileText(script);
      m.WriteFile("C:\\Users\\user1\\Temp\\psoutput.txt", "Driveletter=F\r\nsecond\r\n");
      return ProcessBehaviour{true, "one\r\ntwo\r\n"};
    };
  }
  void AddServerInstance(const std::string& name, const std::string& folder, bool module) {
    m.SetRegString("SYSTEM\\CurrentControlSet\\Services\\MicrosoftDynamicsNAVServer$" + name, "ImagePath",
                   "\"" + folder + "Microsoft.Dynamics.Nav.Server.exe\" $" + name);
    if (module) m.AddFile(folder + "Microsoft.dynamics.nav.management.dll");
  }
};

TEST_F(PowerShellTest, RunPowerShellReturnsTheLinesAndLeavesNoScript) {
  const std::vector<std::string> out = RunPowerShell(app, "write one; write two", {{"CERT_PFX_PASSWORD", "4711"}});
  EXPECT_EQ(out, (std::vector<std::string>{"one", "two"}));
  EXPECT_EQ(m.LogMessages(), (std::vector<std::string>{"Execute:\r\nwrite one; write two", "one", "two"}));
  ASSERT_EQ(m.calls.size(), 1u);
  EXPECT_EQ(m.calls[0].commandLine,
            "\"C:\\windows\\system32\\cmd.exe\" /c \"\"C:\\windows\\system32\\WindowsPowerShell\\v1.0\\powershell.exe\" -ExecutionPolicy RemoteSigned "
            "-noprofile -command \"& 'C:\\Users\\user1\\Temp\\ferrule.ps1'\"\"");
  EXPECT_EQ(m.calls[0].workingFolder, "C:\\windows\\system32");
  EXPECT_EQ(m.calls[0].extra, (EnvironmentAdditions{{"CERT_PFX_PASSWORD", "4711"}}));
  EXPECT_EQ(scriptSeen, "write one; write two\r\n");
  EXPECT_FALSE(m.HasFile(script));
}

TEST_F(PowerShellTest, AScriptPathWithABlankOrQuoteStaysOneArgument) {
  m.SetEnv("temp", "C:\\Users\\John O'Hara\\Temp");
  EXPECT_EQ(PowerShellCommandLine(app),
            "\"C:\\windows\\system32\\WindowsPowerShell\\v1.0\\powershell.exe\" -ExecutionPolicy RemoteSigned -noprofile -command \"& 'C:\\Users\\John "
            "O''Hara\\Temp\\ferrule.ps1'\"");
  m.SetEnv("temp", "C:\\Users\\John O\xE2\x80\x99Hara\\Temp");
  EXPECT_EQ(PowerShellCommandLine(app),
            "\"C:\\windows\\system32\\WindowsPowerShell\\v1.0\\powershell.exe\" -ExecutionPolicy RemoteSigned -noprofile -command \"& 'C:\\Users\\John "
            "O\xE2\x80\x99\xE2\x80\x99Hara\\Temp\\ferrule.ps1'\"");
}

TEST_F(PowerShellTest, ScriptFilesAreUtf8WithTheirMarkAndAskForUtf8Output) {
  // Windows PowerShell reads a script with the mark as UTF-8, whatever the
  // ANSI code page lacks (L with stroke is not in 1252), and writes to the
  // pipe in UTF-8 once the first line says so, not in the OEM code page.
  m.onProcess = [this](const ProcessCall&) {
    scriptBytes = m.FileText(script);
    return ProcessBehaviour{true, "C:\\Images\\\xC5\x81\xC3\xB3" "d\xC5\xBA.iso\r\n"};
  };
  const std::vector<std::string> out = RunPowerShell(app, "write 'C:\\Images\\\xC5\x81\xC3\xB3" "d\xC5\xBA.iso'", {});
  EXPECT_EQ(scriptBytes, "\xEF\xBB\xBF[Console]::OutputEncoding = New-Object System.Text.UTF8Encoding $false\r\n"
                         "write 'C:\\Images\\\xC5\x81\xC3\xB3" "d\xC5\xBA.iso'\r\n");
  EXPECT_EQ(out, (std::vector<std::string>{"C:\\Images\\\xC5\x81\xC3\xB3" "d\xC5\xBA.iso"}));
}

// PowerShell ends a verbatim string at ' and at U+2018 to U+201B alike, and
// reads two of them in a row as the second one.
TEST(PsSingleQuoted, DoublesEveryQuotePowerShellEndsAStringAt) {
  struct Case {
    std::string value, quoted;
  } cases[] = {
      {"plain", "plain"},
      {"O'Hara", "O''Hara"},
      {"O\xE2\x80\x99Hara", "O\xE2\x80\x99\xE2\x80\x99Hara"},
      {"\xE2\x80\x98" "a\xE2\x80\x9A\xE2\x80\x9B",
       "\xE2\x80\x98\xE2\x80\x98" "a\xE2\x80\x9A\xE2\x80\x9A\xE2\x80\x9B\xE2\x80\x9B"},
      {"'\xE2\x80\x99", "''\xE2\x80\x99\xE2\x80\x99"},
      // Double quotes, dashes and the euro sign share the lead bytes: they stay single.
      {"\xE2\x80\x9C\xE2\x80\x9D\xE2\x80\x93\xE2\x82\xAC", "\xE2\x80\x9C\xE2\x80\x9D\xE2\x80\x93\xE2\x82\xAC"},
      {"end\xE2\x80", "end\xE2\x80"},
  };
  for (const Case& c : cases) EXPECT_EQ(PsSingleQuoted(c.value), c.quoted) << c.value;
  EXPECT_EQ(SingleQuoted("O\xE2\x80\x99Hara"), "O\xE2\x80\x99Hara") << "T-SQL ends a string at ' only";
}

// Each place's quotes close around the escaped value, and only its own quote
// character is escaped: a quote of another place stays as it is.
TEST(QuotedPieces, EachPlaceEnclosesTheValueInItsOwnQuotes) {
  struct Case {
    std::string value, sql, sqlLiteral, ps, cmd, vbs;
  } cases[] = {
      {"", "[]", "''", "''", "\"\"", "\"\""},
      {"a b", "[a b]", "'a b'", "'a b'", "\"a b\"", "\"a b\""},
      {"x]y[", "[x]]y[]", "'x]y['", "'x]y['", "\"x]y[\"", "\"x]y[\""},
      {"O'Hara", "[O'Hara]", "'O''Hara'", "'O''Hara'", "\"O'Hara\"", "\"O'Hara\""},
      {"O\xE2\x80\x99", "[O\xE2\x80\x99]", "'O\xE2\x80\x99'", "'O\xE2\x80\x99\xE2\x80\x99'", "\"O\xE2\x80\x99\"",
       "\"O\xE2\x80\x99\""},
      {"say \"hi\"", "[say \"hi\"]", "'say \"hi\"'", "'say \"hi\"'", "\"say hi\"", "\"say \"\"hi\"\"\""},
      {"C:\\a b\\", "[C:\\a b\\]", "'C:\\a b\\'", "'C:\\a b\\'", "\"C:\\a b\\\\\"", "\"C:\\a b\\\""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SqlIdentifier(c.value), c.sql) << c.value;
    EXPECT_EQ(SqlLiteral(c.value), c.sqlLiteral) << c.value;
    EXPECT_EQ(PsLiteral(c.value), c.ps) << c.value;
    EXPECT_EQ(CmdArgument(c.value), c.cmd) << c.value;
    EXPECT_EQ(VbsLiteral(c.value), c.vbs) << c.value;
  }
  EXPECT_EQ(VbsChrQuoted("-settings:\"a b\""), "-settings:\" & CHR(34) & \"a b\" & CHR(34) & \"");
}

TEST_F(PowerShellTest, ATypographicQuoteInAPathStaysInsideItsStringInTheScriptFile) {
  // PowerShell ends a verbatim string at the right single quote too: doubled,
  // it stays inside.
  AddServerInstance("BC", "C:\\NAV\\O\xE2\x80\x99Hara\\", true);
  ASSERT_TRUE(RunNavPowerShell(app, SqlTargetOf(app), "BC", "Get-NAVServerInstance", false, false, {}));
  EXPECT_EQ(scriptSeen,
            "Import-Module 'C:\\NAV\\O\xE2\x80\x99\xE2\x80\x99Hara\\navadmintool.ps1'\r\nGet-NAVServerInstance\r\n");
}

TEST_F(PowerShellTest, RunNavPowerShellWithoutTheModuleRunsNothing) {
  AddServerInstance("BC140", "C:\\NAV\\BC140\\Service\\", false);
  EXPECT_FALSE(RunNavPowerShell(app, SqlTargetOf(app), "BC140", "Get-NAVServerUser BC140", false, false, {}));
  const auto log = m.LogMessages();
  ASSERT_GE(log.size(), 2u);
  EXPECT_EQ(log[log.size() - 2],
            "Microsoft.dynamics.nav.management.dll Not found on [C:\\NAV\\BC140\\Service\\]\r\n\r\nYou need To "
            "insert the programDVD Or have a service installed For this To work");
  EXPECT_EQ(log.back(), "Could not find servicelocation, aborting");
  EXPECT_TRUE(m.calls.empty());
  EXPECT_FALSE(m.HasFile(script));
}

TEST_F(PowerShellTest, RunNavPowerShellLoadsTheModulesFirstAndKeepsTheScript) {
  AddServerInstance("BC140", "C:\\NAV\\BC140\\Service\\", true);
  EXPECT_TRUE(RunNavPowerShell(app, SqlTargetOf(app), "BC140", "Sync-NAVApp", false, true, {}));
  const std::string expected =
      "get-childitem 'C:\\NAV\\BC140\\Service\\Microsoft.Dynamics.Nav.Apps.Management.dll' -recurse | "
      "Import-module \r\nget-childitem 'C:\\NAV\\BC140\\Service\\Microsoft.dynamics.nav.management.dll' -recurse | "
      "Import-Module \r\nSync-NAVApp";
  EXPECT_TRUE(m.Logged("Executing:\r\n" + expected));
  EXPECT_EQ(m.PsScriptText(script), expected + "\r\n");
  EXPECT_TRUE(m.Logged("one"));
  EXPECT_TRUE(RunNavPowerShell(app, SqlTargetOf(app), "BC140", "x", false, false, {}));
  EXPECT_EQ(m.PsScriptText(script), "Import-Module 'C:\\NAV\\BC140\\Service\\navadmintool.ps1'\r\nx\r\n");
}

TEST_F(PowerShellTest, RunPowerShellToFileHandsTheFileLinesAndRemovesBothFiles) {
  std::vector<std::string> lines;
  RunPowerShellToFile(app, "write x", [&](const std::string& l) { lines.push_back(l); });
  EXPECT_EQ(lines, (std::vector<std::string>{"Driveletter=F", "second"}));
  ASSERT_EQ(m.calls.size(), 1u);
  EXPECT_EQ(m.calls[0].file, "C:\\windows\\system32\\cmd.exe");
  EXPECT_EQ(m.calls[0].parameters,
            "/c \"\"C:\\windows\\system32\\WindowsPowerShell\\v1.0\\powershell.exe\" -ExecutionPolicy RemoteSigned -noprofile -command \"& "
            "'C:\\Users\\user1\\Temp\\ferrule.ps1'\" > \"%temp%\\psoutput.txt\"\"");
  EXPECT_FALSE(m.HasFile("C:\\Users\\user1\\Temp\\psoutput.txt"));
  EXPECT_FALSE(m.HasFile(script));
  EXPECT_EQ(m.LogMessages(), (std::vector<std::string>{"Executing:\r\nwrite x", "Driveletter=F", "second"}));
}

class LocationTest : public PowerShellTest {};

TEST_F(LocationTest, ServiceImagePathGivesTheFolder) {
  AddServerInstance("X", "C:\\NAV\\X\\Service\\", false);
  EXPECT_EQ(LocateServerInstance(app, SqlTargetOf(app), "X").folder, "C:\\NAV\\X\\Service\\");
  EXPECT_EQ(m.LogMessages(), (std::vector<std::string>{"Service location: C:\\NAV\\X\\Service\\", "Service name: X"}));
  AddServerInstance("My_Company", "C:\\NAV\\MC\\", false);
  EXPECT_EQ(LocateServerInstance(app, SqlTargetOf(app), "My Company").name, "My_Company");
}

TEST_F(LocationTest, ImagePathReductions) {
  struct Case {
    std::string image, folder;
  } cases[] = {
      {"\"C:\\NAV\\X\\Service\\Microsoft.Dynamics.Nav.Server.exe\" $X", "C:\\NAV\\X\\Service\\"},
      {"C:\\NAV\\Service\\Microsoft.Dynamics.Nav.Server.exe", "C:\\NAV\\Service\\"},
      {"\"C:\\P F\\x.exe\" -arg", "C:\\P F\\"},
      {" $C:\\odd\\x.exe", "$C:\\odd\\"},
      {"x.exe", ""},
      {"", ""},
      {"C:\\A\\\\\\b.exe", "C:\\A\\"},
  };
  for (const Case& c : cases) EXPECT_EQ(ServerFolderOfImagePath(c.image), c.folder) << c.image;
}

TEST_F(LocationTest, TheDatabaseNamesTheInstanceForThisComputer) {
  Start();
  app.sql.instances = {"MSSQLSERVER"};
  AddServerInstance("Prod", "C:\\NAV\\Prod\\Service\\", false);
  std::string query;
  m.onProcess = [&](const ProcessCall& call) {
    query = call.commandLine;
    return ProcessBehaviour{true, "Service Name\r\n------------------------------\r\n" + std::string("Prod") + std::string(26, ' ') + "\r\n\r\n(1 rows affected)\r\n"};
  };
  EXPECT_EQ(LocateServerInstance(app, SqlTargetOf(app), "CRONUS DB").folder, "C:\\NAV\\Prod\\Service\\");
  EXPECT_NE(query.find("-Q \"select top (1) [Service Name] from [CRONUS DB].[dbo].[Server Instance] where "
                       "upper([Server Computer Name]) like 'DEVBOX%'\""),
            std::string::npos);
  EXPECT_TRUE(m.Logged("--->Servicename from database: Prod"));
  EXPECT_EQ(LocateServerInstance(app, SqlTargetOf(app), "MicrosoftDynamicsNAVServer$Prod").name, "Prod")
      << "the prefix is added again, so the database decides";
}

// The server records its Windows service's full name in the table; an ID is
// found under the instance name made of it, every character the naming
// replaces replaced ("R&D Labs" names the instance R_D_Labs).
TEST_F(LocationTest, AnInstanceIsFoundAsItIsNamed) {
  Start();
  app.sql.instances = {"MSSQLSERVER"};
  AddServerInstance("Prod", "C:\\NAV\\Prod\\Service\\", false);
  AddServerInstance("R_D_Labs", "C:\\NAV\\R_D_Labs\\Service\\", false);
  m.onProcess = [&](const ProcessCall&) {
    return ProcessBehaviour{true, "Service Name\r\n---------------------------------\r\n"
                                  "MicrosoftDynamicsNavServer$Prod  \r\n\r\n(1 rows affected)\r\n"};
  };
  EXPECT_EQ(LocateServerInstance(app, SqlTargetOf(app), "CRONUS DB").folder, "C:\\NAV\\Prod\\Service\\");
  m.calls.clear();
  const ServerInstance labs = LocateServerInstance(app, SqlTargetOf(app), "R&D Labs");
  EXPECT_EQ(labs.name, "R_D_Labs");
  EXPECT_EQ(labs.folder, "C:\\NAV\\R_D_Labs\\Service\\");
  EXPECT_TRUE(m.calls.empty()) << "found in the registry, no database is asked";
}

TEST_F(LocationTest, AHostileDatabaseNameStaysInsideItsBrackets) {
  Start();
  app.sql.instances = {"MSSQLSERVER"};
  std::string input;
  m.onProcess = [&](const ProcessCall&) {
    input = m.FileText("C:\\Users\\user1\\Temp\\SQLInput.txt");
    return ProcessBehaviour{true, ""};
  };
  EXPECT_EQ(LocateServerInstance(app, SqlTargetOf(app), "x]; drop database \"y\" --").folder, "");
  EXPECT_EQ(input,
            "select top (1) [Service Name] from [x]]; drop database \"y\" --].[dbo].[Server Instance] where "
            "upper([Server Computer Name]) like 'DEVBOX%'\r\n")
      << "a double quote sends the statement through the input file";
  m.calls.clear();
  EXPECT_EQ(LocateServerInstance(app, SqlTargetOf(app), "a|go|drop database b").name, "");
  EXPECT_TRUE(m.calls.empty());
}

}  // namespace
}  // namespace ferrule::testing
