#include <gtest/gtest.h>

#include <algorithm>

#include "common/text.h"
#include "fake/app_fixture.h"
#include "fake/sqlcmd_output.h"
#include "shell/layout.h"
#include "shell/sqlselection.h"
#include "sql/discovery.h"

namespace ferrule::testing {
namespace {

// A machine with SQL Server services and a sqlcmd that answers like a server.
class DiscoveryTest : public AppTest {
 protected:
  void AddSqlService(const std::string& name, const std::string& display, const std::string& version, int state) {
    m.AddSqlServerService(name, display, version, state);
  }

  void SetUp() override {
    AddSqlService("MSSQLSERVER", "SQL Server (MSSQLSERVER)", "15.0.4153.1", kServiceRunning);
    AddSqlService("SQLSERVERAGENT", "SQL Server Agent (MSSQLSERVER)", "15.0.1", kServiceRunning);
    AddSqlService("MSSQL$SQLEXPRESS", "SQL Server (SQLEXPRESS)", "16.0.1000.6", kServiceStopped);
    m.onProcess = [this](const ProcessCall& call) {
      if (call.commandLine.find("SQLCMD") == std::string::npos) return ProcessBehaviour{true, ""};
      // The refresh asks the installation ID's database for its server instance.
      if (call.commandLine.find("[Server Instance]") != std::string::npos) return ProcessBehaviour{true, ""};
      sqlCalls.push_back(call.commandLine);
      const std::string input = m.FileText("C:\\Users\\user1\\Temp\\SQLInput.txt");
      if (call.commandLine.find("@@ServiceName") != std::string::npos)
        return ProcessBehaviour{true, SqlTableOutput({{"", 128}}, {{"MSSQLSERVER"}})};
      if (input.find("sysdatabases") != std::string::npos)
        return ProcessBehaviour{true, SqlTableOutput({{"name", 128}}, databases)};
      if (input.find("IS_SRVROLEMEMBER(N'sysadmin')") != std::string::npos)
        return ProcessBehaviour{true, isSysAdmin.empty() ? std::string("Sqlcmd: Error: Microsoft ODBC Driver 17 for SQL Server : Login timeout expired.\r\n")
                                                         : SqlTableOutput({{"IsSysAdmin", 11}}, {{isSysAdmin}})};
      return ProcessBehaviour{true, ""};
    };
  }

  std::vector<std::vector<std::string>> databases{{"CRONUS"}, {"Demo"}};
  // What the server answers for the login it was reached with; "" for no answer.
  std::string isSysAdmin = "1";
  std::vector<std::string> sqlCalls;
};

TEST_F(DiscoveryTest, StartUpFindsTheRunningInstancesSelectsTheHighestAndReadsTheDatabases) {
  Start();
  const auto log = m.LogMessages();
  auto has = [&](const std::string& line) { return std::find(log.begin(), log.end(), line) != log.end(); };
  EXPECT_TRUE(has("Found running SQL Server service MSSQLSERVER"));
  EXPECT_TRUE(has("SQL SERVER SERVICE SQLEXPRESS NOT RUNNING"));
  EXPECT_TRUE(has("Highest SQL Server Version: MSSQLSERVER|15.0.4153.1"));
  EXPECT_TRUE(has("Default Instance: MSSQLSERVER"));
  EXPECT_TRUE(has("MSSQLSERVER selected as defaultinstance"));
  EXPECT_EQ(app.sql.instances, std::vector<std::string>{"MSSQLSERVER"}) << "the agent is no instance";
  EXPECT_EQ(m.controls.at(kSqlInstance).items, (std::vector<std::string>{"MSSQLSERVER", "<select manually>"}));
  EXPECT_EQ(m.GetText(kSqlInstance), "MSSQLSERVER");
  EXPECT_EQ(m.controls.at(kInstallationId).items, (std::vector<std::string>{"CRONUS", "Demo"}));
  EXPECT_EQ(m.RowCount(kDatabaseList), 2);
  EXPECT_EQ(m.RowCell(kDatabaseList, 1, 0), "Demo");
  EXPECT_EQ(m.GetText(kInstallationId), "261215093005") << "the proposals leave the ID alone";
  EXPECT_EQ(sqlCalls[0], "\"" + std::string(kFakeSqlcmd) + "\" -x -I -f 65001 -C -S DEVBOX -Q \"select @@ServiceName\"") << "first connect: computer name";
}

TEST_F(DiscoveryTest, ReconnectAsksTheComputerItselfForTheDefaultInstanceAgain) {
  Start();
  Click(kReconnect);
  ConnectSequence(app);
  EXPECT_EQ(sqlCalls.back().find("-S DEVBOX\\"), std::string::npos);
  int found = 0;
  for (const std::string& line : m.LogMessages()) found += line == "Default Instance: MSSQLSERVER";
  EXPECT_EQ(found, 2);
}

TEST_F(DiscoveryTest, TheGreaterVersionTextWinsWhicheverIsFoundFirst) {
  m.services[2].state = kServiceRunning;  // SQLEXPRESS, 16.0
  const SqlInstance highest = FindHighestSqlInstance(app, "SQL Server (");
  EXPECT_EQ(highest.name + "|" + highest.version, "SQLEXPRESS|16.0.1000.6");
  EXPECT_EQ(FindSqlInstances(app, "SQL Server ("), (std::vector<std::string>{"MSSQLSERVER", "SQLEXPRESS"}));
}

TEST_F(DiscoveryTest, EqualVersionsKeepTheFirstFound) {
  AddSqlService("MSSQL$SECOND", "SQL Server (SECOND)", "15.0.4153.1", kServiceRunning);
  const SqlInstance highest = FindHighestSqlInstance(app, "SQL Server (");
  EXPECT_EQ(highest.name + "|" + highest.version, "MSSQLSERVER|15.0.4153.1");
}

TEST_F(DiscoveryTest, NoRunningServerLeavesOnlyTheManualEntry) {
  m.services[0].state = kServiceStopped;
  Start();
  EXPECT_TRUE(m.Logged("NO RUNNING SQL SERVER FOUND!"));
  EXPECT_TRUE(sqlCalls.empty());
  EXPECT_EQ(m.controls.at(kSqlInstance).items, (std::vector<std::string>{"<select manually>"}));
}

TEST_F(DiscoveryTest, AManualServerWhereTheUserIsNoSysAdminIsRemoved) {
  Start();
  isSysAdmin = "0";
  m.SelectItem(kSqlInstance, 1);
  m.promptAnswers = {"OTHERSQL"};
  Click(kSqlInstance);
  EXPECT_EQ(m.promptTitles, (std::vector<std::string>{"Ferrule"}));
  EXPECT_TRUE(m.Logged("DOMAIN1\\USER1"));
  EXPECT_TRUE(m.Logged("You are not a SysAdmin on this server!"));
  EXPECT_EQ(m.controls.at(kSqlInstance).items, (std::vector<std::string>{"MSSQLSERVER", "<Select manually>"}));
  EXPECT_EQ(m.GetText(kSqlInstance), "MSSQLSERVER");
  EXPECT_NE(sqlCalls.back().find("-S OTHERSQL "), std::string::npos) << "the check ran on the manual server";
}

TEST_F(DiscoveryTest, AManualServerWithSysAdminRightsStaysSelected) {
  Start();
  m.SelectItem(kSqlInstance, 1);
  m.promptAnswers = {"OTHERSQL\\INST"};
  Click(kSqlInstance);
  EXPECT_EQ(m.controls.at(kSqlInstance).items,
            (std::vector<std::string>{"MSSQLSERVER", "OTHERSQL\\INST <manual>", "<Select manually>"}));
  EXPECT_TRUE(m.Logged("OTHERSQL\\INST"));
  const std::vector<std::string> log = m.LogMessages();
  const auto named = std::find(log.rbegin(), log.rend(), "OTHERSQL\\INST");
  ASSERT_NE(named, log.rend());
  EXPECT_EQ(std::find(log.rbegin(), named, "You are not a SysAdmin on this server!"), named);
}

TEST_F(DiscoveryTest, CancellingThePromptChangesNothingAndHostileNamesAreRefused) {
  Start();
  m.SelectItem(kSqlInstance, 1);
  const std::size_t calls = sqlCalls.size();
  Click(kSqlInstance);  // cancelled
  EXPECT_EQ(sqlCalls.size(), calls) << "nothing is read from the manual-entry item";
  EXPECT_EQ(m.RowCount(kDatabaseList), 2);
  m.promptAnswers = {"x\" -Q \"drop database CRONUS"};
  Click(kSqlInstance);
  EXPECT_EQ(m.controls.at(kSqlInstance).items, (std::vector<std::string>{"MSSQLSERVER", "<select manually>"}));
  EXPECT_EQ(sqlCalls.size(), calls) << "a refused name runs no sqlcmd";
}

TEST_F(DiscoveryTest, SysAdminIsWhatTheServerAnswersForTheLoginItself) {
  // A consultant is a sysadmin through a Windows group, and in no list of
  // the role's members by name: only the server knows.
  Start();
  for (const auto& [answer, expected] : std::vector<std::pair<std::string, bool>>{
           {"1", true}, {"0", false}, {"NULL", false}, {"", false}}) {
    isSysAdmin = answer;
    m.logLines.clear();
    EXPECT_EQ(IsSysAdmin(app, SqlTargetOf(app)), expected) << answer;
    EXPECT_EQ(m.Logged("The server DEVBOX did not answer whether this login is a sysadmin"), answer.empty()) << answer;
  }
  EXPECT_EQ(m.FileText("C:\\Users\\user1\\Temp\\SQLInput.txt"), "SELECT IS_SRVROLEMEMBER(N'sysadmin') AS [IsSysAdmin]\r\ngo\r\n");
}

TEST_F(DiscoveryTest, ChoosingTheSameInstanceAgainDoesNotReadTheDatabasesAgain) {
  Start();
  const std::size_t calls = sqlCalls.size();
  Click(kSqlInstance);
  EXPECT_EQ(sqlCalls.size(), calls);
  m.controls.at(kSqlInstance).items.insert(m.controls.at(kSqlInstance).items.begin() + 1, "SQLEXPRESS");
  m.SelectItem(kSqlInstance, 1);
  Click(kSqlInstance);
  EXPECT_EQ(sqlCalls.size(), calls + 1);
  EXPECT_NE(sqlCalls.back().find("-S DEVBOX\\SQLEXPRESS "), std::string::npos);
}

}  // namespace
}  // namespace ferrule::testing
