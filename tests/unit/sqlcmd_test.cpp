// The machine's sqlcmd: found where SQL Server's client tools put it, asked
// for its release once, and told to trust the certificate of this machine's
// own instances only.
#include <gtest/gtest.h>

#include "common/text.h"
#include "fake/app_fixture.h"
#include "fake/sqlcmd_output.h"
#include "sql/batch.h"
#include "sql/sqlcmd.h"

namespace ferrule::testing {
namespace {

constexpr char kClientSetup[] = "SOFTWARE\\Microsoft\\Microsoft SQL Server\\%s\\Tools\\ClientSetup";
constexpr char kOdbc17[] = "C:\\Program Files\\Microsoft SQL Server\\Client SDK\\ODBC\\170\\Tools\\Binn\\";
constexpr char kOdbc18[] = "C:\\Program Files\\Microsoft SQL Server\\Client SDK\\ODBC\\180\\Tools\\Binn\\";
constexpr char kSql2005[] = "C:\\Program Files\\Microsoft SQL Server\\90\\Tools\\Binn\\";

std::string SetupKey(const std::string& release) { return ReplaceAll(kClientSetup, "%s", release); }

class SqlcmdTest : public AppTest {
 protected:
  SqlcmdTest() {
    app.machineTools.sqlcmd.reset();  // the run has not looked yet
    m.DeleteFile(kFakeSqlcmd);
  }
};

TEST_F(SqlcmdTest, TheRegistryOfTheToolsNamesTheNewestReleaseFirstThenSqlServersOwnFolders) {
  m.AddFile(std::string(kSql2005) + "SQLCMD.EXE", "MZ");
  m.AddFile(std::string(kOdbc17) + "SQLCMD.EXE", "MZ");
  m.AddFile(std::string(kOdbc18) + "SQLCMD.EXE", "MZ");
  m.SetRegString(SetupKey("90"), "Path", kSql2005);
  m.SetRegString(SetupKey("150"), "ODBCToolsPath", kOdbc17);
  m.SetRegString(SetupKey("150"), "Path", "C:\\Program Files (x86)\\Microsoft SQL Server\\150\\Tools\\Binn\\");
  m.AddRegKey("SOFTWARE\\Microsoft\\Microsoft SQL Server\\MSSQL15.MSSQLSERVER");
  EXPECT_EQ(SqlcmdCandidates(app),
            (std::vector<std::string>{std::string(kOdbc17) + "SQLCMD.EXE", std::string(kSql2005) + "SQLCMD.EXE",
                                      std::string(kOdbc18) + "SQLCMD.EXE"}))
      << "a registered folder without the tool is left out; an unregistered one is found by its folder";
  m.ClearRegistry();
  EXPECT_EQ(SqlcmdCandidates(app),
            (std::vector<std::string>{std::string(kOdbc18) + "SQLCMD.EXE", std::string(kOdbc17) + "SQLCMD.EXE",
                                      std::string(kSql2005) + "SQLCMD.EXE"}));
}

TEST(SqlcmdVersionOf, TheBannerOfEveryVariant) {
  const struct {
    std::vector<std::string> output;
    const char* version;
  } cases[] = {
      {{"Microsoft (R) SQL Server Command Line Tool", "Version 15.0.4298.1 NT",
        "Copyright (C) 2019 Microsoft Corporation. All rights reserved."},
       "15.0.4298.1"},
      {{"Microsoft (R) SQL Server Command Line Tool", "Version 9.00.5000.00 NT INTEL X86"}, "9.00.5000.00"},
      {{"Version: 1.8.2"}, "1.8.2"},
      {{"sqlcmd: Install/Create/Query SQL Server, Azure SQL, and Tools", "Version 1.3.0"}, "1.3.0"},
      {{"'SQLCMD' is not recognized as an internal or external command"}, ""},
      {{"Versions differ"}, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(SqlcmdVersionOf(c.output), c.version) << c.output.back();
}

TEST(SqlcmdTrust, OnlyThisMachinesOwnInstancesAndOnlyForReleasesThatKnowIt) {
  const struct {
    const char* server;
    bool local;
  } servers[] = {
      {"DEVBOX", true},         {"devbox\\NAVDEMO", true}, {".", true},          {"(local)\\SQLEXPRESS", true},
      {"localhost,1433", true}, {"tcp:DEVBOX,1433", true}, {"lpc:.", true},      {"DEVBOX2", false},
      {"SQLFARM\\NAV", false},  {"tcp:sqlfarm", false},    {"DEVBOX.corp.example", false},
  };
  for (const auto& s : servers) EXPECT_EQ(IsLocalServer(s.server, "DEVBOX"), s.local) << s.server;
  EXPECT_EQ(SqlcmdTrustOption("15.0.4298.1", true), "-C");
  EXPECT_EQ(SqlcmdTrustOption("17.0.1", true), "-C");
  EXPECT_EQ(SqlcmdTrustOption("1.8.2", true), "-C");
  EXPECT_EQ(SqlcmdTrustOption("", true), "-C") << "an unknown release is taken as today's";
  EXPECT_EQ(SqlcmdTrustOption("9.00.5000.00", true), "") << "SQL Server 2005's sqlcmd knows no -C";
  EXPECT_EQ(SqlcmdTrustOption("17.0.1", false), "") << "another server's certificate is checked";
}

TEST_F(SqlcmdTest, TheReleaseIsAskedOnceAndTheTrustIsSaidInTheLog) {
  m.AddFile(std::string(kOdbc18) + "SQLCMD.EXE", "MZ");
  m.onProcess = [](const ProcessCall& call) {
    if (EndsWith(call.commandLine, " -?"))
      return ProcessBehaviour{true, "Microsoft (R) SQL Server Command Line Tool\r\nVersion 17.0.1000.7 NT\r\n"};
    return ProcessBehaviour{true, SqlTableOutput({{"", 128}}, {{"MSSQLSERVER"}})};
  };
  RunSql(app, SqlTarget{"DEVBOX"}, "select @@ServiceName", false);
  RunSql(app, SqlTarget{"SQLFARM\\NAV"}, "select @@ServiceName", false);
  const std::string sqlcmd = "\"" + std::string(kOdbc18) + "SQLCMD.EXE\"";
  std::vector<std::string> lines;
  for (const ProcessCall& call : m.calls) lines.push_back(call.commandLine);
  EXPECT_EQ(lines, (std::vector<std::string>{sqlcmd + " -?",
                                             sqlcmd + " -x -I -f 65001 -C -S DEVBOX -Q \"select @@ServiceName\"",
                                             sqlcmd + " -x -I -f 65001 -S SQLFARM\\NAV -Q \"select @@ServiceName\""}));
  EXPECT_TRUE(m.Logged("sqlcmd: " + std::string(kOdbc18) +
                       "SQLCMD.EXE, version 17.0.1000.7; the certificates of this machine's own instances are "
                       "trusted (-C), other servers' are checked"));
}

TEST_F(SqlcmdTest, WithoutASqlcmdNoBatchRunsAndTheLogSaysWhy) {
  EXPECT_TRUE(RunSql(app, SqlTarget{"DEVBOX"}, "select 1", true).empty());
  EXPECT_TRUE(m.calls.empty());
  EXPECT_TRUE(m.Logged("No sqlcmd found: neither the registry of SQL Server's client tools nor SQL Server's folders "
                       "below Program Files hold a SQLCMD.EXE"));
}

}  // namespace
}  // namespace ferrule::testing
