// Names against the code pages of machines of other languages: what each
// boundary writes for its tool, what the program reads back from a tool that
// writes the OEM code page, and what is refused where a tool knows nothing
// but the ANSI code page.
#include <gtest/gtest.h>

#include "common/quote.h"
#include "common/text.h"
#include "fake/fake_machine.h"
#include "product/certificate.h"
#include "sql/batch.h"
#include "sysaccess/accounts.h"
#include "sysaccess/encodings.h"
#include "sysaccess/folders.h"
#include "sysaccess/powershell.h"

namespace ferrule::testing {
namespace {

class NullLog : public LogSink {
 public:
  std::vector<std::string> lines;
  void Line(const std::string& text) override { lines.push_back(text); }
  void Lines(const std::vector<std::string>& more) override { lines.insert(lines.end(), more.begin(), more.end()); }
  void TonedLine(const std::string& text, LogTone) override { lines.push_back(text); }
  void Status(int, const std::string&) override {}
};

struct Machine {
  FakeMachine m;
  Platform p = m.platform();
  NullLog log;
  CommandRun run;
  MachineTools tools{FoundTool{kFakeSqlcmd, "15.0.4298.1"}};
  Host host{p, log, run, tools};
};

struct NameCase {
  std::string name;       // UTF-8
  int ansi, oem;          // the machine's code pages
  std::string ansiBytes;  // the name in the ANSI code page; "" when it lacks some of it
  std::string lacking;    // what the ANSI code page lacks
  std::string oemBytes;   // the name as a console tool writes it; "" when the OEM code page lacks some of it
};

const NameCase kNames[] = {
    {"M\xC3\xBCller GmbH", 1252, 850, "M\xFCller GmbH", "", "M\x81ller GmbH"},
    {"M\xC3\xBCller GmbH", 1252, 437, "M\xFCller GmbH", "", "M\x81ller GmbH"},
    {"\xC3\x86r\xC3\xB8 Demo", 1252, 850, "\xC6r\xF8 Demo", "", "\x92r\x9B Demo"},
    {"\xC3\x86r\xC3\xB8 Demo", 1250, 852, "", "\xC3\x86\xC3\xB8", ""},
    {"P\xC5\x99\xC3\xADli\xC5\xA1 \xC5\xBElu\xC5\xA5ou\xC4\x8Dk\xC3\xBD", 1250, 852,
     "P\xF8\xEDli\x9A \x9Elu\x9Dou\xE8k\xFD", "", "P\xFD\xA1li\xE7 \xA7lu\x9Cou\x9F" "k\xEC"},
    {"P\xC5\x99\xC3\xADli\xC5\xA1 \xC5\xBElu\xC5\xA5ou\xC4\x8Dk\xC3\xBD", 1252, 850, "",
     "\xC5\x99\xC5\xA5\xC4\x8D", ""},
    {"\xE6\x97\xA5\xE6\x9C\xAC", 1252, 437, "", "\xE6\x97\xA5\xE6\x9C\xAC", ""},
};

TEST(Encodings, NamesAgainstCodePages) {
  for (const NameCase& c : kNames) {
    SCOPED_TRACE(c.name + " on " + std::to_string(c.ansi) + "/" + std::to_string(c.oem));
    Machine machine;
    machine.m.ansiCodePage = c.ansi;
    machine.m.oemCodePage = c.oem;
    machine.m.onProcess = [](const ProcessCall&) { return ProcessBehaviour{true, ""}; };
    Host& host = machine.host;

    // sqlcmd is told to read and write UTF-8: the name goes as it is, everywhere.
    RunSql(host, SqlTarget{"DEVBOX"}, "use [" + c.name + "]|go", false);
    ASSERT_EQ(machine.m.calls.size(), 1u);
    EXPECT_NE(machine.m.calls[0].commandLine.find(" -f 65001 "), std::string::npos);
    EXPECT_EQ(machine.m.FileText("C:\\Users\\user1\\Temp\\SQLInput.txt"), "use [" + c.name + "]\r\ngo\r\n");

    // PowerShell reads its script as UTF-8 after the mark.
    std::string script;
    machine.m.onProcess = [&](const ProcessCall&) {
      script = machine.m.FileText("C:\\Users\\user1\\Temp\\ferrule.ps1");
      return ProcessBehaviour{true, ""};
    };
    RunPowerShell(host, "write " + PsLiteral(c.name), {});
    EXPECT_EQ(script, "\xEF\xBB\xBF" + std::string(kPowerShellUtf8Output) + "\r\nwrite '" + c.name + "'\r\n");

    // A console tool's output is read in the OEM code page.
    if (!c.oemBytes.empty()) EXPECT_EQ(Decode(machine.m, Encoding::Oem, c.oemBytes), c.name);

    // The script host knows the ANSI code page alone: what it lacks is refused, named.
    const std::string path = "C:\\Users\\user1\\Temp\\x.vbs";
    const bool written = WriteToolFile(host, path, "sLinkFile=\"" + c.name + "\"\r\n", kVbScriptText.writes);
    EXPECT_EQ(Unencodable(machine.m, Encoding::Ansi, c.name), c.lacking);
    if (c.ansiBytes.empty()) {
      EXPECT_FALSE(written);
      EXPECT_FALSE(machine.m.HasFile(path)) << "nothing is written";
      ASSERT_FALSE(machine.log.lines.empty());
      EXPECT_TRUE(EndsWith(machine.log.lines.back(), "and is refused: " + c.lacking)) << machine.log.lines.back();
      EXPECT_FALSE(ScriptHostTakes(host, "The shortcut folder", "C:\\Users\\x\\Desktop\\" + c.name + "\\"));
    } else {
      EXPECT_TRUE(written);
      EXPECT_EQ(machine.m.FileText(path), "sLinkFile=\"" + c.ansiBytes + "\"\r\n");
      EXPECT_TRUE(ScriptHostTakes(host, "The shortcut folder", "C:\\Users\\x\\Desktop\\" + c.name + "\\"));
    }
  }
}

TEST(Encodings, TextAUserEditedIsUtf8WhenItCanBeElseAnsi) {
  FakeMachine m;
  const std::pair<std::string, std::string> cases[] = {
      {"\xEF\xBB\xBF" "AadTenantId=M\xC3\xBCller", "AadTenantId=M\xC3\xBCller"},  // Notepad's UTF-8 with its mark
      {"AadTenantId=M\xC3\xBCller", "AadTenantId=M\xC3\xBCller"},                   // UTF-8 without
      {"AadTenantId=M\xFCller", "AadTenantId=M\xC3\xBCller"},                       // ANSI
      {"", ""},
  };
  for (const auto& [bytes, text] : cases) EXPECT_EQ(DecodeEditedText(m, bytes), text) << bytes;
}

TEST(Encodings, BuiltInAccountsGoByTheirSecurityIdentifiers) {
  // The machine says the name in its own language: NT-AUTORITÄT\SYSTEM on a
  // German one, AUTORITE NT\Système on a French one.
  EXPECT_EQ(SqlAccountNameOfSid(kSystemSid), "SUSER_SNAME(SID_BINARY(N'S-1-5-18'))");
  EXPECT_EQ(PsAccountOfSid(kNetworkServiceSid), "(New-Object System.Security.Principal.SecurityIdentifier 'S-1-5-20')");
  const std::string script = CertificateScript({10, 0, 19045});
  EXPECT_NE(script.find("FileSystemAccessRule((New-Object System.Security.Principal.SecurityIdentifier 'S-1-5-20'), "
                        "'Read', 'None', 'None', 'Allow')"),
            std::string::npos);
  for (const char* english : {"Network Service", "NETWORK SERVICE", "NT AUTHORITY", "SYSTEM'"})
    EXPECT_EQ(script.find(english), std::string::npos) << english;
}

}  // namespace
}  // namespace ferrule::testing
