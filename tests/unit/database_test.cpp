// Database commands against a fake machine whose sqlcmd, PsGetSid and
// PowerShell answer from the fixture: batches, user rows, restores.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>

#include "common/path.h"
#include "common/text.h"
#include "database/maintenance.h"
#include "database/restore.h"
#include "database/users.h"
#include "fake/app_fixture.h"
#include "product/prechecks.h"
#include "fake/sqlcmd_output.h"
#include "shell/form.h"
#include "sysaccess/accounts.h"
#include "shell/layout.h"

namespace ferrule::testing {
namespace {

// A name as the commands hand it on once it passed its check.
DatabaseName Db(const std::string& text) {
  static FakeMachine machine;
  static Platform platform = machine.platform();
  static App app{platform, machine};
  return DatabaseName::Checked(app, text).value();
}

constexpr char kSid[] = "S-1-5-21-1004336348-1177238915-682003330-1001";
constexpr char kAccount[] = "DOMAIN1\\USER1";
constexpr char kNetworkService[] = "NT AUTHORITY\\NETWORK SERVICE";
constexpr char kTemp[] = "C:\\Users\\user1\\Temp";

std::string VersionOutput(const std::string& version) {
  if (version.empty())
    return "Msg 208, Level 16, State 1, Server DEVBOX, Line 2\r\nInvalid object name '$ndo$dbproperty'.\r\n";
  return SqlTableOutput({{"databaseversionno", 17}}, {{version}});
}

class DatabaseTest : public AppTest {
 protected:
  void SetUp() override {
    Start();
    m.SetEnv("programdata", "C:\\ProgramData");
    m.AddFolder("C:\\ProgramData");
    m.resources["PSGETSID"] = "MZ-psgetsid";
    app.sql.instances = {"MSSQLSERVER"};
    app.sql.defaultInstanceName = "MSSQLSERVER";
    m.controls.at(kSqlInstance).items = {"MSSQLSERVER"};
    m.controls.at(kSqlInstance).selected = 0;
    app.env.installationId = "X";
    m.logLines.clear();
    m.calls.clear();
    m.onProcess = [this](const ProcessCall& call) { return Answer(call); };
  }

  SqlTarget Target() { return SqlTargetOf(app); }
  // A restore as the commands run it: on the form's request, the copies
  // kept in the run's list.
  RestoredAt Restore(const DatabaseName& db, const std::vector<std::string>& files, const std::string& data,
                     const std::string& log, bool fromMedia) {
    return RestoreDatabase(app, ReadRequest(app), app.env.tempFiles, db, files, data, log, fromMedia);
  }

  // The batch of a sqlcmd call in the program's own form ("|" for line breaks).
  std::string BatchOf(const ProcessCall& call) {
    const std::size_t q = call.commandLine.find(" -Q \"");
    if (q != std::string::npos) {
      const std::string rest = call.commandLine.substr(q + 5);
      return rest.substr(0, rest.rfind('"'));
    }
    std::string text = ReplaceAll(m.FileText(std::string(kTemp) + "\\SQLInput.txt"), "\r\n", "|");
    if (!text.empty()) text.pop_back();
    return text;
  }

  ProcessBehaviour Answer(const ProcessCall& call) {
    if (call.captured && call.commandLine.find("SQLCMD") != std::string::npos) {
      const std::string batch = BatchOf(call);
      // The server instance lookups of the refresh and of the runner are no command's batches.
      if (StartsWith(batch, "select top (1) [Service Name]")) return {true, ""};
      // The reads that check before and after a command are no command's batches either.
      if (batch == "select @@ServiceName" || StartsWith(batch, "select d.state_desc")) {
        checks.push_back(batch);
        if (!serverAnswers) return {true, kConnectionError};
        if (batch == "select @@ServiceName") return {true, SqlTableOutput({{"", 128}}, {{"MSSQLSERVER"}})};
        return {true, SqlTableOutput({{"state_desc", 60}, {"recovery_model_desc", 60}, {"type_desc", 60},
                                      {"physical_name", 260}},
                                     databaseRows)};
      }
      batches.push_back(batch);
      return {true, SqlAnswer(batch)};
    }
    if (call.captured && call.commandLine.find("whoami.exe\" /upn") != std::string::npos) return {true, upn};
    if (call.captured && call.commandLine.find("powershell.exe") != std::string::npos) {
      scripts.push_back(m.PsScriptText(std::string(kTemp) + "\\ferrule.ps1"));
      return {true, ""};
    }
    const std::size_t tool = call.parameters.find("PsGetSid.exe\" \"");
    if (!call.captured && tool != std::string::npos) {
      const std::string rest = call.parameters.substr(tool + 15);
      const std::string argument = rest.substr(0, rest.find('"'));
      lookups.push_back(argument);
      if (m.FileText("C:\\ProgramData\\PsGetSid.exe") != "MZ-psgetsid") return {true, ""};
      const auto found = accounts.find(argument);
      std::string out = (StartsWithNoCase(argument, "s-") ? "Account for DEVBOX\\" : "SID for DEVBOX\\") + argument + ":\r\n";
      if (found != accounts.end())
        out += StartsWithNoCase(argument, "s-") ? "Well Known Group: " + found->second + "\r\n" : found->second + "\r\n";
      m.WriteFile(std::string(kTemp) + "\\psgetsid.txt", out);
    }
    return {true, ""};
  }

  std::string SqlAnswer(const std::string& batch) {
    if (StartsWith(batch, "USE [" + database + "]|select databaseversionno")) return VersionOutput(version);
    if (StartsWith(batch, "If EXISTS(Select 1 FROM [master].[sys].[databases] WHERE [name] = 'zzTempDB"))
      return "D:\\SQL\\Data\\\r\nL:\\SQL\\Log\\\r\n";
    if (StartsWith(batch, "Select name from master.dbo.sysdatabases"))
      return SqlTableOutput({{"name", 128}}, databaseNames);
    if (StartsWith(batch, "Select [Windows Security ID]"))
      return SqlTableOutput({{"Windows Security ID", 119}}, existingUser ? std::vector<std::vector<std::string>>{{kSid}}
                                                                        : std::vector<std::vector<std::string>>{});
    if (StartsWith(batch, "Select [User Security ID]"))
      return SqlTableOutput({{"User Security ID", 36}}, {{"6E1FC1D3-5A26-4C52-9A8F-0D0C8A30C2B1"}});
    if (StartsWith(batch, "Select p.name As [Name]")) return SqlTableOutput({{"Name", 128}}, sysadmins);
    if (StartsWith(batch, "select count(*) as [Users]")) return SqlTableOutput({{"Users", 11}}, {{userCount}});
    if (StartsWith(batch, "Restore filelistonly"))
      return SqlTableOutput({{"LogicalName", 20}, {"PhysicalName", 60}, {"Type", 4}}, fileList);
    return "";
  }

  // The batches after the one that starts with prefix (inclusive); all when "".
  std::vector<std::string> BatchesFrom(const std::string& prefix) {
    for (std::size_t i = 0; i < batches.size(); ++i)
      if (StartsWith(batches[i], prefix)) return {batches.begin() + static_cast<long>(i), batches.end()};
    return {};
  }
  bool AnyBatchStartsWith(const std::string& prefix) { return !BatchesFrom(prefix).empty(); }
  bool AnyBatchContains(const std::string& part) {
    for (const std::string& b : batches)
      if (b.find(part) != std::string::npos) return true;
    return false;
  }
  // A Navision server instance for the database, with its management module.
  void AddServerInstance(const std::string& name) {
    m.SetRegString("SYSTEM\\CurrentControlSet\\Services\\MicrosoftDynamicsNAVServer$" + name, "ImagePath",
                   "\"C:\\NAV\\Service\\Microsoft.Dynamics.Nav.Server.exe\" $" + name, kRegExpandSz);
    m.AddFile("C:\\NAV\\Service\\Microsoft.dynamics.nav.management.dll", "MZ");
  }

  std::vector<std::string> batches, scripts, lookups, checks;
  bool serverAnswers = true;
  // The rows the server gives for the database after the command.
  std::vector<std::vector<std::string>> databaseRows;
  static constexpr char kConnectionError[] =
      "Sqlcmd: Error: Microsoft ODBC Driver 17 for SQL Server : Login timeout expired.\r\n";
  std::map<std::string, std::string> accounts{{"S-1-5-20", kNetworkService}, {kAccount, kSid}};
  std::string database = "X";
  std::string version = "80190";
  bool existingUser = false;
  std::vector<std::vector<std::string>> sysadmins{{"sa"}, {kAccount}};
  std::string userCount = "1";  // what the check's count of users answers
  std::string upn;
  std::vector<std::vector<std::string>> databaseNames;
  std::vector<std::vector<std::string>> fileList;
};

// ------------------------------------------------------------ maintenance

TEST(DatabaseBatches, CreateDropAndRecoveryBatches) {
  for (const std::string& folder : {"D:\\Data", "D:\\Data\\", "D:\\\\Data\\\\"})
    EXPECT_EQ(NormaliseTargetFolder(folder), "D:\\Data\\") << folder;
  EXPECT_EQ(CreateDatabaseBatch(Db("X"), "D:\\Data\\", "D:\\Data\\"),
            "USE [master]|go|create database [X] on primary|( NAME = N'X_Data',|"
            "FILENAME = N'D:\\Data\\X_data.mdf', SIZE = 167872KB , MAXSIZE = UNLIMITED, FILEGROWTH = 16384KB )|"
            "LOG ON|( NAME = N'X_Log',|"
            "FILENAME = N'D:\\Data\\X_Log.ldf' , SIZE = 2048KB , MAXSIZE = 2048GB , FILEGROWTH = 16384KB ) |"
            "go|Alter database [X]|COLLATE Latin1_General_100_CI_AS|go|");
  EXPECT_EQ(DropDatabaseBatch(Db("O'Neil]")),
            "USE [master]|go|SET nocount on|Declare @databasename nvarchar(128)|declare @query varchar(max)|"
            "set @query=''|set @databasename=N'O''Neil]'|"
            "Select @query=coalesce(@query,',' )+'kill '+convert(varchar,spid)+';'|"
            "from master..sysprocesses where dbid=db_id(@databasename)|"
            "if len(@query) > 0|begin|print @query|exec(@query)|end|go|"
            "ALTER DATABASE [O'Neil]]] SET SINGLE_USER WITH ROLLBACK IMMEDIATE|go|DROP DATABASE [O'Neil]]]|go");
  EXPECT_EQ(SimpleRecoveryBatch(Db("X")),
            "USE [X];|GO|ALTER DATABASE [X]|SET RECOVERY SIMPLE|GO|DBCC SHRINKFILE(2, TRUNCATEONLY);|GO");
}

TEST_F(DatabaseTest, CreateDatabaseDropsMakesTheFolderAndCreates) {
  CreateDatabase(app, Target(), Db("X"), "C:\\NAV\\\\X", "");
  ASSERT_EQ(batches.size(), 3u);
  EXPECT_EQ(batches[0], DropDatabaseBatch(Db("X")));
  EXPECT_EQ(batches[1], "GRANT VIEW SERVER STATE TO [public]|go");
  EXPECT_EQ(batches[2], CreateDatabaseBatch(Db("X"), "C:\\NAV\\X\\", "C:\\NAV\\X\\"));
  EXPECT_TRUE(m.FolderExists("C:\\NAV\\X"));
}

TEST_F(DatabaseTest, CreateDatabaseStopsWhenTheFolderCannotBeMade) {
  CreateDatabase(app, Target(), Db("X"), "Q:\\missing|drive", "");
  EXPECT_TRUE(batches.empty()) << "a folder with a bar is refused before anything runs";
  CreateDatabase(app, Target(), Db("X"), "", "");
  EXPECT_TRUE(m.Logged("Creation of directory \\ failed"));
  EXPECT_EQ(batches.size(), 1u) << "only the drop ran";
}

TEST_F(DatabaseTest, SelectionEnablesTheFourButtonsAndRecoveryRunsOnTheSelectedDatabase) {
  m.controls.at(kDatabaseList).rows = {{"CRONUS"}, {"X"}};
  Click(kDatabaseList);
  for (int id : {kDeleteDatabase, kRecoverySimple, kAddWindowsUser, kDeleteAllUsers}) EXPECT_FALSE(m.IsEnabled(id));
  m.SelectRow(kDatabaseList, 1);
  Click(kDatabaseList);
  for (int id : {kDeleteDatabase, kRecoverySimple, kAddWindowsUser, kDeleteAllUsers}) EXPECT_TRUE(m.IsEnabled(id));
  Click(kRecoverySimple);
  EXPECT_EQ(batches, (std::vector<std::string>{SimpleRecoveryBatch(Db("X"))}));
  const auto& statuses = m.statusHistory[0];
  EXPECT_NE(std::find(statuses.begin(), statuses.end(), "Alter recoverymodel to simple and shrink logfile"),
            statuses.end());
}

// No database to work on: nothing changes, and the result says the command
// did not do what it was asked.
TEST_F(DatabaseTest, RecoveryWithoutADatabaseFails) {
  Request request;
  request.sql = Target();
  const CheckResult result = SetRecoveryToSimple(app, request);
  EXPECT_EQ(result.outcome, Outcome::Failed);
  EXPECT_EQ(result.text, "no database is selected, nothing was changed");
  EXPECT_TRUE(batches.empty());
}

// ------------------------------------------------------------ users

// Versions are numbers: a six-digit version is newer than any five-digit one.
TEST(DatabaseUsers, TheVersionNumberChoosesTheUserTableLayout) {
  const struct {
    const char* version;
    UserLayout layout;
  } cases[] = {
      {"", UserLayout::None},           {"119", UserLayout::None},
      {"60200|~", UserLayout::WindowsLogin}, {"70729", UserLayout::User2013},
      {"70730", UserLayout::User2013R2}, {"80189", UserLayout::User2013R2},
      {"80190", UserLayout::User2015},   {"91470", UserLayout::User2015},
      {"100000", UserLayout::User2015},  {"140200|~", UserLayout::User2015},
  };
  for (const auto& c : cases) EXPECT_EQ(UserLayoutOf(c.version), c.layout) << c.version;
  EXPECT_EQ(UserTableOf(UserLayout::WindowsLogin), "Windows Login");
  EXPECT_EQ(UserTableOf(UserLayout::User2013R2), "User");
  EXPECT_EQ(UserTableOf(UserLayout::None), "");
}

TEST(DatabaseUsers, UserLayoutFollowsTheVersionText) {
  struct Case {
    std::string version;
    bool authenticationEmail, contactEmail, scope;
  } cases[] = {
      {"70729|~", false, false, false}, {"70730|~", true, false, false}, {"80189|~", true, false, false},
      {"80190|~", true, true, true},    {"91470|~", true, true, true},
  };
  for (const Case& c : cases) {
    const std::string s = NewUserStatements(Db("X"), UserLayoutOf(c.version), "G", kAccount, kSid);
    EXPECT_TRUE(StartsWith(s, "use [X]|go|Insert into \"User\" ([User Security ID],[User Name],[Full Name],[State],"
                              "[Expiry Date],[Windows Security ID],[Change Password],[License Type]"))
        << c.version;
    EXPECT_EQ(s.find("[Authentication Email]") != std::string::npos, c.authenticationEmail) << c.version;
    EXPECT_EQ(s.find("[Contact Email]") != std::string::npos, c.contactEmail) << c.version;
    EXPECT_EQ(s.find("[Scope],[App ID]) values ('G','SUPER','',0,'00000000-0000-0000-0000-000000000000')") !=
                  std::string::npos,
              c.scope)
        << c.version;
    EXPECT_EQ(s.find("[Authentication Object ID]") != std::string::npos, c.authenticationEmail) << c.version;
  }
  EXPECT_EQ(NewUserStatements(Db("X"), UserLayout::User2013, "G", kAccount, kSid),
            std::string("use [X]|go|Insert into \"User\" ([User Security ID],[User Name],[Full Name],[State],"
                        "[Expiry Date],[Windows Security ID],[Change Password],[License Type])"
                        " values ('G','DOMAIN1\\USER1','',0,'1753-01-01 00:00:00.000','") +
                kSid +
                "',0,0)|go|"
                "insert into\"Access Control\" ([User Security ID],[Role ID],[Company Name]) values ('G','SUPER','')|go|"
                "insert into\"User Property\" ([User Security ID],[Password],[Name Identifier],[Authentication Key],"
                "[WebServices Key],[WebServices Key Expiry Date]) values('G','','','','','1753-01-01 00:00:00.000')|go");
}

TEST_F(DatabaseTest, AddWindowsUserSendsTheGrantsAndTheRowsOfItsLayout) {
  AddWindowsUser(app, Target(), "X");
  EXPECT_EQ(lookups, (std::vector<std::string>{kAccount}))
      << "the Network Service is named by the server's machine, in its language";
  EXPECT_TRUE(m.Logged("Adding user DOMAIN1\\USER1 to database X"));
  const std::vector<std::string> grants(batches.begin(), batches.begin() + 6);
  const std::string networkService =
      "declare @account sysname = SUSER_SNAME(SID_BINARY(N'S-1-5-20'))|declare @login nvarchar(300) = QUOTENAME(@account)|";
  EXPECT_EQ(grants, (std::vector<std::string>{
                        "EXEC master..sp_addsrvrolemember N'DOMAIN1\\USER1','sysadmin'|go",
                        networkService + "EXEC master..sp_addsrvrolemember @account,'sysadmin'|go",
                        "use [X]|EXEC sp_grantdbaccess N'DOMAIN1\\USER1'|go",
                        "use [X]|EXEC sp_addrolemember 'db_owner', N'DOMAIN1\\USER1'|go",
                        "use [X]|" + networkService + "EXEC sp_addrolemember 'db_owner', @account|go",
                        "USE [X]|select databaseversionno from [$ndo$dbproperty]|go|",
                    }));
  EXPECT_TRUE(m.Logged("80190|~"));
  m.randomSeed = 0;
  const std::string guid = NewGuidText(app);
  EXPECT_EQ(batches.back(),
            VersionQueryBatch(Db("X")) + NewUserStatements(Db("X"), UserLayout::User2015, guid, kAccount, kSid));
  EXPECT_TRUE(scripts.empty()) << "no management module: no PowerShell";
  EXPECT_FALSE(m.HasFile("C:\\ProgramData\\PsGetSid.exe"));
  EXPECT_FALSE(m.HasFile(std::string(kTemp) + "\\psgetsid.txt"));
}

TEST_F(DatabaseTest, AddWindowsUserWritesTheRowsOfTheVersionsLayout) {
  struct Case {
    std::string version;
    std::string lastBatchStart;  // "" when no row batch is sent
  } cases[] = {
      {"", ""},
      {"60200", "use [X]|go|Insert into \"Windows Login\" ([SID]) values ('S-1-5-21"},
      {"70729", "USE [X]|select databaseversionno from [$ndo$dbproperty]|go|use [X]|go|Insert into \"User\""},
      {"90000", "USE [X]|select databaseversionno from [$ndo$dbproperty]|go|use [X]|go|Insert into \"User\""},
      {"100000", "USE [X]|select databaseversionno from [$ndo$dbproperty]|go|use [X]|go|Insert into \"User\""},
      {"140200", "USE [X]|select databaseversionno from [$ndo$dbproperty]|go|use [X]|go|Insert into \"User\""},
  };
  for (const Case& c : cases) {
    batches.clear();
    version = c.version;
    AddWindowsUser(app, Target(), "X");
    const bool rows = AnyBatchContains("Insert into");
    EXPECT_EQ(rows, !c.lastBatchStart.empty()) << c.version;
    if (rows) EXPECT_TRUE(StartsWith(batches.back(), c.lastBatchStart)) << c.version << "\n" << batches.back();
  }
  EXPECT_TRUE(StartsWith(
      VersionQueryBatch(Db("X")), "USE [X]|select databaseversionno from [$ndo$dbproperty]|go|"));
}

TEST_F(DatabaseTest, SqlAuthenticationCreatesTheLoginFirst) {
  m.SetChecked(kSqlAuth, true);
  m.controls.at(kSqlLogin).text = "sa";
  m.controls.at(kSqlPassword).text = "pw";
  AddWindowsUser(app, Target(), "X");
  ASSERT_FALSE(batches.empty());
  EXPECT_EQ(batches[0], "USE MASTER CREATE LOGIN [DOMAIN1\\USER1] FROM WINDOWS;|go|");
  m.SetChecked(kSqlAuth, false);
  batches.clear();
  AddWindowsUser(app, Target(), "X");
  EXPECT_FALSE(AnyBatchContains("CREATE LOGIN"));
}

TEST_F(DatabaseTest, AnExistingUserOnlyGetsTheSuperRole) {
  existingUser = true;
  AddWindowsUser(app, Target(), "X");
  EXPECT_TRUE(m.Logged("User already exists, only granting Super role"));
  EXPECT_FALSE(AnyBatchContains("Insert into \"User\""));
  EXPECT_EQ(batches.back(),
            VersionQueryBatch(Db("X")) +
                "use [X]|go|if not exists (select 1 from \"Access Control\" where [User Security ID]="
                "'6E1FC1D3-5A26-4C52-9A8F-0D0C8A30C2B1' and [Role ID]='SUPER' and [Company Name]='') "
                "insert into\"Access Control\" ([User Security ID],[Role ID],[Company Name],[Scope],[App ID]) values "
                "('6E1FC1D3-5A26-4C52-9A8F-0D0C8A30C2B1','SUPER','',0,'00000000-0000-0000-0000-000000000000')|go");
}

TEST_F(DatabaseTest, WithTheManagementModuleTheCmdletsAddTheUser) {
  AddServerInstance("X");
  upn = "user1@domain1.example\r\n";
  AddWindowsUser(app, Target(), "X");
  ASSERT_EQ(scripts.size(), 1u);
  EXPECT_NE(scripts[0].find("New-Navserveruser 'X' -Windowsaccount 'DOMAIN1\\USER1' -authenticationemail "
                            "'user1@domain1.example'\r\nNew-NavServerUserPermissionSet 'X' -windowsaccount "
                            "'DOMAIN1\\USER1' -PermissionSetId SUPER"),
            std::string::npos)
      << scripts[0];
  EXPECT_FALSE(AnyBatchContains("Insert into"));
  upn.clear();
  scripts.clear();
  AddWindowsUser(app, Target(), "X");
  ASSERT_EQ(scripts.size(), 1u);
  EXPECT_EQ(scripts[0].find("-authenticationemail"), std::string::npos) << "a local account has no mail";
}

TEST_F(DatabaseTest, WithoutSidNoUserRowsAreWritten) {
  accounts.erase(kAccount);
  AddWindowsUser(app, Target(), "X");
  EXPECT_FALSE(AnyBatchContains("Insert into"));
  EXPECT_TRUE(m.Logged("No SID found for DOMAIN1\\USER1, no user rows are written"));
}

TEST_F(DatabaseTest, DeleteAllUsersByVersion) {
  struct Case {
    std::string version;
    std::vector<std::string> logged;
    std::string deleteStart;  // "" when nothing is deleted
    bool powershell;
  } cases[] = {
      {"", {"Version in database:", "Version in database:"}, "", false},
      {"60200", {"Version in database:60200", "Version in database:60200"},
       "use [X]|go|Delete from [dbo].[Windows Login]|Delete from [dbo].[Windows Access Control]|Delete from [dbo].[User]|Go", false},
      {"80190", {"Version in database:80190", "Version in database:80190"}, "use [X]|go|Delete from [dbo].[User]|", true},
      {"210000", {"Version in database:210000", "Version in database:9"},
       "use [X]|go|Delete from [dbo].[User]|delete from [dbo].[Access Control]|delete from [dbo].[User Property]|"
       "delete from [dbo].[Page Data Personalization]|delete from [dbo].[User Default Style Sheet]|"
       "delete from [dbo].[User Metadata]|delete from [dbo].[User Personalization]|go",
       true},
  };
  AddServerInstance("X");
  for (const Case& c : cases) {
    batches.clear();
    scripts.clear();
    m.logLines.clear();
    version = c.version;
    DeleteAllUsers(app, Target(), "X");
    std::vector<std::string> versionLines;
    for (const std::string& line : m.LogMessages())
      if (StartsWith(line, "Version in database:")) versionLines.push_back(line);
    EXPECT_EQ(versionLines, c.logged) << c.version;
    EXPECT_EQ(AnyBatchStartsWith(c.deleteStart.empty() ? "~" : c.deleteStart), !c.deleteStart.empty()) << c.version;
    EXPECT_EQ(AnyBatchContains("Delete from"), !c.deleteStart.empty()) << c.version;
    ASSERT_EQ(scripts.size(), c.powershell ? 1u : 0u) << c.version;
    if (c.powershell)
      EXPECT_NE(scripts[0].find("get-navserveruser 'X' | remove-navserveruser 'X' -force"), std::string::npos);
  }
}

TEST_F(DatabaseTest, TheUserCommandsEndWithWhatTheUserTableHolds) {
  const std::string sidQuery = std::string("select count(*) as [Users] from [X].[dbo].[User] where [Windows Security ID] = '") + kSid + "'";
  struct Case {
    std::string name;
    int command;
    std::string version, count;
    bool admin;
    std::string query;   // the check's count, "" for none
    std::string result;  // the start of the result line
  } cases[] = {
      {"user row there", kAddWindowsUser, "80190", "1", true, sidQuery,
       "Done: login DOMAIN1\\USER1 is a system administrator of DEVBOX; table User of database X holds "
       "DOMAIN1\\USER1 (S-1-5-21-"},
      {"classic row missing", kAddWindowsUser, "60200", "0", true,
       std::string("select count(*) as [Users] from [X].[dbo].[Windows Login] where [SID] = '") + kSid + "'",
       "Failed: table Windows Login of database X holds no user with the SID"},
      {"no system administrator", kAddWindowsUser, "80190", "1", false, sidQuery,
       "Failed: login DOMAIN1\\USER1 is not a system administrator of "},
      {"no product version", kAddWindowsUser, "", "1", true, "",
       "Failed: the version of database X names no user table, no user was added"},
      {"all gone", kDeleteAllUsers, "80190", "0", true, "select count(*) as [Users] from [X].[dbo].[User]",
       "Done: table User of database X holds no user"},
      {"classic users left", kDeleteAllUsers, "60200", "2", true,
       "select count(*) as [Users] from [X].[dbo].[Windows Login]",
       "Failed: table Windows Login of database X still holds 2 users"},
  };
  m.controls.at(kInstallationId).text = "X";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    batches.clear();
    m.logLines.clear();
    version = c.version;
    userCount = c.count;
    sysadmins = c.admin ? std::vector<std::vector<std::string>>{{"sa"}, {kAccount}}
                        : std::vector<std::vector<std::string>>{{"sa"}};
    Click(c.command);
    const std::vector<std::string> counts = BatchesFrom("select count(*)");
    EXPECT_EQ(counts, c.query.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.query});
    std::vector<std::string> results;
    for (const std::string& line : m.LogMessages())
      if (StartsWith(line, "Done: ") || StartsWith(line, "Failed: ") || StartsWith(line, "Not checked: "))
        results.push_back(line);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_TRUE(StartsWith(results[0], c.result)) << results[0];
  }
}

TEST_F(DatabaseTest, GrantServiceAccountAccessIsOneBatch) {
  GrantServiceAccountAccess(app, Target(), "X");
  // The Network Service by its security identifier: NT AUTHORITY\NETWORK
  // SERVICE on an English machine, NT-AUTORITÄT\NETZWERKDIENST on a German one.
  const std::string declare =
      "declare @account sysname = SUSER_SNAME(SID_BINARY(N'S-1-5-20'))|declare @login nvarchar(300) = QUOTENAME(@account)|";
  EXPECT_EQ(batches, (std::vector<std::string>{
                         "USE MASTER|" + declare + "exec (N'CREATE LOGIN ' + @login + N' FROM WINDOWS;')|go|USE [X]|" +
                         declare + "exec (N'create user ' + @login + N' For login ' + @login + N';')|go|USE [X]|" +
                         declare + "exec (N'CREATE SCHEMA [$ndo$navlistener] AUTHORIZATION ' + @login + N';')|go|USE [X]|" +
                         declare + "exec (N'ALTER USER ' + @login + N' With DEFAULT_SCHEMA = [$ndo$navlistener]; "
                         "GRANT Select ON [Object Tracking] To ' + @login + N';')|GO"}));
  EXPECT_TRUE(lookups.empty()) << "no account tool";
}

TEST(DatabaseUsers, LookupAccountOutputReading) {
  struct Case {
    std::string text, argument, result;
  } cases[] = {
      {"\r\nAccount for VM\\s-1-5-20:\r\nWell Known Group: NT AUTHORITY\\NETWORK SERVICE\r\n", "s-1-5-20",
       "NT AUTHORITY\\NETWORK SERVICE"},
      {"SID for VM\\user1:\r\nS-1-5-21-1-2-3-1001\r\n\r\n", "vm\\USER1", "S-1-5-21-1-2-3-1001"},
      {"", "x", ""},
      {"   \r\n\t\r\n", "x", ""},
      {"first: A\nsecond: B \n", "x", "B"},
      {"Account for S-1-5-20:\n", "s-1-5-20", ""},
      {"no colon here\r\n", "x", "no colon here"},
      {"name: A\rsid: B\r", "x", "B"},  // a lone CR ends a line too
  };
  for (const Case& c : cases) EXPECT_EQ(ReadLookupAccountOutput(c.text, c.argument), c.result) << c.text;
}

TEST_F(DatabaseTest, LookupAccountWritesTheToolRunsItQuotedAndCleansUp) {
  m.SetEnv("temp", "C:\\Users\\John Smith\\Temp");
  m.AddFolder("C:\\Users\\John Smith\\Temp");
  m.AddFile("C:\\ProgramData\\PsGetSid.exe", "old");
  m.readOnlyFiles.insert("c:\\programdata\\psgetsid.exe");
  m.calls.clear();
  m.onProcess = [this](const ProcessCall&) {
    EXPECT_EQ(m.FileText("C:\\ProgramData\\PsGetSid.exe"), "MZ-psgetsid");
    m.WriteFile("C:\\Users\\John Smith\\Temp\\psgetsid.txt", "Account for DEVBOX\\s-1-5-20:\r\nWell Known Group: NT-AUTORIT\xC3\x84T\\NETZWERKDIENST\r\n");
    return ProcessBehaviour{true, ""};
  };
  EXPECT_EQ(LookupAccount(app, "s-1-5-20"), "NT-AUTORIT\xC3\x84T\\NETZWERKDIENST") << "the tool writes UTF-8";
  ASSERT_EQ(m.calls.size(), 1u);
  EXPECT_EQ(m.calls[0].file, "C:\\windows\\system32\\cmd.exe");
  EXPECT_EQ(m.calls[0].parameters,
            " /c \"\"C:\\ProgramData\\PsGetSid.exe\" \"s-1-5-20\" /accepteula > \"C:\\Users\\John "
            "Smith\\Temp\\psgetsid.txt\"\"");
  EXPECT_FALSE(m.HasFile("C:\\ProgramData\\PsGetSid.exe"));
  EXPECT_FALSE(m.HasFile("C:\\Users\\John Smith\\Temp\\psgetsid.txt"));
}

TEST_F(DatabaseTest, LookupAccountWithoutToolGivesNothing) {
  m.resources.clear();
  EXPECT_EQ(LookupAccount(app, "s-1-5-20"), "");
  EXPECT_TRUE(m.calls.empty());
  EXPECT_TRUE(m.Logged("Could not write C:\\ProgramData\\PsGetSid.exe"));
}

TEST_F(DatabaseTest, GuidsAreVersion4Texts) {
  m.randomSeed = 0;
  EXPECT_EQ(NewGuidText(app), "00010203-0405-4607-8809-0A0B0C0D0E0F");
  for (int seed = 0; seed < 256; seed += 7) {
    m.randomSeed = static_cast<unsigned char>(seed);
    const std::string g = NewGuidText(app);
    ASSERT_EQ(g.size(), 36u);
    for (std::size_t i : {8u, 13u, 18u, 23u}) EXPECT_EQ(g[i], '-') << g;
    EXPECT_EQ(g[14], '4') << g;
    EXPECT_NE(std::string("89AB").find(g[19]), std::string::npos) << g;
    EXPECT_EQ(g, ToUpper(g));
  }
}

// The account lookup waits for its tool with the window alive: a user who
// picks another SQL Server meanwhile changes nothing of the command that runs.
TEST_F(DatabaseTest, AServerPickedDuringTheAccountLookupGetsNoneOfTheCommandsBatches) {
  app.sql.instances = {"MSSQLSERVER", "SQLEXPRESS"};
  m.controls.at(kSqlInstance).items = {"MSSQLSERVER", "SQLEXPRESS"};
  m.controls.at(kDatabaseList).rows = {{"X"}};
  m.SelectRow(kDatabaseList, 0);
  m.onDrain = [this] { m.controls.at(kSqlInstance).selected = 1; };
  Click(kAddWindowsUser);
  std::vector<std::string> servers;
  for (const ProcessCall& call : m.calls) {
    if (!call.captured || call.commandLine.find("SQLCMD") == std::string::npos) continue;
    // The refresh after the command asks the server now selected: it is the form's, not the command's.
    if (call.commandLine.find("[Server Instance]") != std::string::npos) continue;
    const std::string rest = call.commandLine.substr(call.commandLine.find(" -S ") + 4);
    servers.push_back(rest.substr(0, rest.find(' ')));
  }
  ASSERT_GE(servers.size(), 7u) << "the check first, the grants, the version, the check after";
  for (const std::string& server : servers) EXPECT_EQ(server, "DEVBOX");
  EXPECT_EQ(m.LastResult().second, LogTone::Good) << m.LastResult().first;
}

TEST_F(DatabaseTest, DatabasesTabCommandsActOnTheSelectedDatabase) {
  m.controls.at(kDatabaseList).rows = {{"CRONUS"}};
  m.SelectRow(kDatabaseList, 0);
  database = "CRONUS";
  version = "";
  Click(kDeleteAllUsers);
  EXPECT_TRUE(AnyBatchStartsWith("USE [CRONUS]|select databaseversionno"));
  batches.clear();
  Click(kAddWindowsUser);
  EXPECT_TRUE(m.Logged("Adding user DOMAIN1\\USER1 to database CRONUS"));
  EXPECT_TRUE(AnyBatchStartsWith("use [CRONUS]|EXEC sp_grantdbaccess N'DOMAIN1\\USER1'|go"));
}

// ------------------------------------------------------------ restore

TEST(DatabaseRestore, MovesAreNumberedInHexAndLogsGoToTheLogFolder) {
  SqlTable list = {{"Demo_Data", "C:\\x\\Demo.mdf"}, {"Demo_Log", "C:\\x\\Demo.LDF"}};
  for (int i = 1; i <= 11; ++i)
    list.push_back({"Demo_Data" + std::to_string(i), "C:\\x\\d" + std::to_string(i) + ".ndf"});
  const std::string batch = RestoreBackupBatch(Db("X"), "D:\\Copy\\a.bak", {"D:\\Copy\\b.bak", "D:\\Copy\\c.bak"}, list,
                                               "D:\\Data\\", "L:\\Log\\");
  EXPECT_TRUE(StartsWith(batch, "alter database [X]|set single_user With rollback immediate|Restore database [X]|"
                                "from disk=N'D:\\Copy\\a.bak'|,disk=N'D:\\Copy\\b.bak'|,disk=N'D:\\Copy\\c.bak'|with "
                                "move N'Demo_Data' To N'D:\\Data\\X_1.mdf',|move N'Demo_Log' To N'L:\\Log\\X_2.LDF',|"))
      << batch;
  EXPECT_NE(batch.find("move N'Demo_Data8' To N'D:\\Data\\X_A.ndf',|move N'Demo_Data9' To N'D:\\Data\\X_B.ndf',|"),
            std::string::npos);
  EXPECT_TRUE(EndsWith(batch, "To N'D:\\Data\\X_D.ndf',|replace, stats = 5|go|alter database [X] set multi_user|go|"));
}

TEST_F(DatabaseTest, RestoreCopiesOnceAndRestoresWithMoves) {
  fileList = {{"Demo_Data", "C:\\SQL\\Demo.mdf", "D"}, {"Demo_Log", "C:\\SQL\\Demo_log.ldf", "L"}};
  Restore(Db("X"), {"E:\\Backups\\Demo.bak", "E:\\Backups\\Demo2.bak"}, "C:\\NAV\\X", "", false);
  EXPECT_EQ(app.env.tempFiles, (std::vector<std::string>{"D:\\SQL\\Data\\Demo.bak", "D:\\SQL\\Data\\Demo2.bak"}));
  EXPECT_TRUE(m.Logged("Copying file from E:\\Backups\\Demo.bak\r\n to D:\\SQL\\Data\\Demo.bak"));
  EXPECT_TRUE(m.Logged("LogicalFileList <Demo_Data|C:\\SQL\\Demo.mdf|~Demo_Log|C:\\SQL\\Demo_log.ldf|~>"));
  const std::vector<std::string> tail = BatchesFrom("Restore filelistonly");
  ASSERT_EQ(tail.size(), 3u);
  EXPECT_EQ(tail[0], "Restore filelistonly from disk=N'D:\\SQL\\Data\\Demo.bak'");
  EXPECT_EQ(tail[1], "alter database [X]|set single_user With rollback immediate|Restore database [X]|"
                     "from disk=N'D:\\SQL\\Data\\Demo.bak'|,disk=N'D:\\SQL\\Data\\Demo2.bak'|with "
                     "move N'Demo_Data' To N'C:\\NAV\\X\\X_1.mdf',|move N'Demo_Log' To N'C:\\NAV\\X\\X_2.ldf',|"
                     "replace, stats = 5|go|alter database [X] set multi_user|go|");
  EXPECT_EQ(tail[2], SimpleRecoveryBatch(Db("X")));
  int copies = 0;
  for (const ProcessCall& call : m.calls) copies += call.file == "C:\\windows\\system32\\wscript.exe";
  EXPECT_EQ(copies, 2);

  Restore(Db("X"), {"E:\\Backups\\Demo.bak"}, "C:\\NAV\\X", "", false);
  int copiesAfter = 0;
  for (const ProcessCall& call : m.calls) copiesAfter += call.file == "C:\\windows\\system32\\wscript.exe";
  EXPECT_EQ(copiesAfter, 2) << "the second restore reads the earlier copy";
  Restore(Db("X"), {"E:\\Backups\\Demo.bak"}, "C:\\NAV\\X", "", true);
  int copiesFromMedia = 0;
  for (const ProcessCall& call : m.calls) copiesFromMedia += call.file == "C:\\windows\\system32\\wscript.exe";
  EXPECT_EQ(copiesFromMedia, 3) << "media copies every time";
  EXPECT_EQ(app.env.tempFiles, (std::vector<std::string>{"D:\\SQL\\Data\\Demo.bak", "D:\\SQL\\Data\\Demo2.bak"}));
}

TEST_F(DatabaseTest, AnEmptyFileListDropsTheDatabaseAndRestoresNothing) {
  Restore(Db("X"), {"E:\\Backups\\New.bak"}, "D:\\Data", "L:\\Log", false);
  ASSERT_EQ(m.messages.size(), 1u);
  EXPECT_EQ(m.messages[0].caption, "");
  EXPECT_EQ(m.messages[0].text,
            "Could not read filelist from backup. The backup is probably from a later version of SQL Server.");
  EXPECT_EQ(m.messages[0].icon, MsgIcon::Error);
  EXPECT_EQ(batches.back(), DropDatabaseBatch(Db("X")));
  EXPECT_FALSE(AnyBatchStartsWith("alter database [X]|set single_user"));
  EXPECT_FALSE(AnyBatchStartsWith("USE [X];|GO|ALTER DATABASE"));
}

TEST_F(DatabaseTest, ImportOfProductDataKeepsThePasswordInTheEnvironment) {
  AddServerInstance("X");
  for (bool sqlAuth : {false, true}) {
    scripts.clear();
    m.calls.clear();
    m.SetChecked(kSqlAuth, sqlAuth);
    m.controls.at(kSqlLogin).text = "nav'admin";
    m.controls.at(kSqlPassword).text = "Pw-123";
    Restore(Db("X"), {"E:\\Data\\Cronus.navdata"}, "D:\\Data", "", false);
    ASSERT_EQ(scripts.size(), 1u);
    const std::string import =
        "Import-navdata -databaseserver 'DEVBOX' -databasename 'X' -filepath 'D:\\SQL\\Data\\Cronus.navdata' "
        "-includeapplication -includeapplicationdata -includeglobaldata -allcompanies -verbose -force";
    if (sqlAuth) {
      EXPECT_NE(scripts[0].find("$passwd = ConvertTo-SecureString \"$env:NAVDATA_SQL_PASSWORD\" -AsPlainText -Force\r\n"
                                "$cred = New-Object System.Management.Automation.PSCredential ('nav''admin', $passwd)\r\n" +
                                import + " -DatabaseCredentials $cred"),
                std::string::npos)
          << scripts[0];
      EXPECT_EQ(scripts[0].find("Pw-123"), std::string::npos);
      EXPECT_EQ(m.logText.find("Pw-123"), std::string::npos);
      bool passed = false;
      for (const ProcessCall& call : m.calls)
        if (call.commandLine.find("powershell.exe") != std::string::npos)
          passed = call.extra == EnvironmentAdditions{{"NAVDATA_SQL_PASSWORD", "Pw-123"}};
      EXPECT_TRUE(passed);
    } else {
      EXPECT_NE(scripts[0].find(import + "\r\n"), std::string::npos) << scripts[0];
      EXPECT_EQ(scripts[0].find("$cred"), std::string::npos);
    }
  }
}

// The overwrite question comes for a database of exactly that name (the
// server compares names without regard to case), not for Demo2 when the ID is
// Demo; kept, the database stands as it was and the step finds it in place.
TEST_F(DatabaseTest, InstallCronusAsksOnlyForADatabaseOfThatName) {
  app.media.index = "C:\\Media\\BC14\\SQLDemoDatabase\\CommonAppData\\Demo Database BC (14-0).bak|";
  m.controls.at(kInstallationId).text = "Demo";
  databaseNames = {{"Demo2"}};
  fileList = {{"Demo_Data", "C:\\a\\Demo.mdf", "D"}, {"Demo_Log", "C:\\a\\Demo.ldf", "L"}};
  Click(kInstallCronus);
  EXPECT_TRUE(m.messages.empty()) << "Demo2 is another database";
  EXPECT_TRUE(AnyBatchContains("Restore database [Demo]"));

  batches.clear();
  databaseRows = {{"ONLINE", "FULL", "ROWS", "C:\\SQL\\Demo.mdf"}};
  app.env.tempFiles.clear();
  databaseNames = {{"Demo2"}, {"DEMO"}};
  m.messageAnswers.push_back(MsgAnswer::No);
  Click(kInstallCronus);
  ASSERT_EQ(m.messages.size(), 1u);
  EXPECT_EQ(m.messages[0].caption, "Install Cronus Database");
  EXPECT_EQ(m.messages[0].text, "This will overwrite the current database Demo.\r\nContinue?");
  EXPECT_EQ(m.messages[0].icon, MsgIcon::Warning);
  EXPECT_FALSE(AnyBatchContains("Restore database"));
  EXPECT_FALSE(AnyBatchContains("DROP DATABASE ["));
  EXPECT_TRUE(app.env.tempFiles.empty());
  EXPECT_TRUE(m.Logged("The database Demo stays as it is; nothing was restored"));
  EXPECT_NE(m.LastResult().first.find("database Demo was there already"), std::string::npos) << m.LastResult().first;
}

TEST_F(DatabaseTest, InstallCronusRestoresTheDemoBackupAndGrants) {
  app.media.index = "C:\\Media\\BC14\\setup.exe|C:\\Media\\BC14\\SQLDemoDatabase\\CommonAppData\\Demo Database BC "
                    "(14-0).bak|C:\\Media\\BC14\\cronus.flf|";
  m.controls.at(kInstallationId).text = "X";
  m.controls.at(kInstallFolderField).text = "C:\\NAV";
  m.SetChecked(kDbInDefaultDir, false);
  fileList = {{"Demo Database BC (14-0)_Data", "C:\\a\\Demo.mdf", "D"}, {"Demo_Log", "C:\\a\\Demo.ldf", "L"}};
  Click(kInstallCronus);
  EXPECT_TRUE(m.messages.empty()) << "X is not on the server";
  EXPECT_TRUE(AnyBatchStartsWith(CreateDatabaseBatch(Db("X"), "C:\\NAV\\X\\", "C:\\NAV\\X\\")));
  EXPECT_TRUE(AnyBatchContains("move N'Demo_Log' To N'C:\\NAV\\X\\X_2.ldf',|"));
  auto declare = [](const std::string& sid) {
    return "declare @account sysname = SUSER_SNAME(SID_BINARY(N'" + sid +
           "'))|declare @login nvarchar(300) = QUOTENAME(@account)|";
  };
  const std::vector<std::string> grants = BatchesFrom("use [X]|" + declare("S-1-5-20") + "EXEC sp_addrolemember");
  ASSERT_GE(grants.size(), 4u);
  EXPECT_EQ(std::vector<std::string>(grants.begin(), grants.begin() + 4),
            (std::vector<std::string>{"use [X]|" + declare("S-1-5-20") + "EXEC sp_addrolemember 'db_owner', @account|go",
                                      "use [X]|" + declare("S-1-5-18") + "EXEC sp_addrolemember 'db_owner', @account|go",
                                      "use [X]|GO|" + declare("S-1-5-20") + "exec (N'Grant connect to ' + @login)|GO",
                                      "use [X]|GO|" + declare("S-1-5-18") + "exec (N'Grant connect to ' + @login)|GO"}))
      << "the built-in accounts by their security identifiers: their names differ by language";
  EXPECT_TRUE(m.Logged("Adding user DOMAIN1\\USER1 to database X"));
  EXPECT_TRUE(m.Logged("Copying file from C:\\Media\\BC14\\SQLDemoDatabase\\CommonAppData\\Demo Database BC "
                       "(14-0).bak\r\n to D:\\SQL\\Data\\Demo Database BC (14-0).bak"));
  EXPECT_EQ(app.env.tempFiles, std::vector<std::string>{"D:\\SQL\\Data\\Demo Database BC (14-0).bak"}) << "only the backup is copied";
  EXPECT_TRUE(StartsWith(batches.back(), "Select name from master.dbo.sysdatabases")) << "list read again";
  EXPECT_TRUE(m.IsEnabled(kRestoreDatabase)) << "busy state ended";
}

// A command that needs the server asks it first: when it does not answer,
// the user learns it once, with sqlcmd's own words, and nothing else runs.
TEST_F(DatabaseTest, AServerThatDoesNotAnswerStopsEachDatabaseCommandBeforeItsFirstStep) {
  const std::string missing =
      "SQL Server DEVBOX does not answer: Sqlcmd: Error: Microsoft ODBC Driver 17 for SQL Server : Login timeout "
      "expired.";
  app.media.index = "C:\\Media\\BC14\\Demo.bak|";
  m.controls.at(kDatabaseList).rows = {{"X"}};
  m.controls.at(kDatabaseList).selected = 0;
  serverAnswers = false;
  for (int control : {kInstallCronus, kRestoreDatabase, kDeleteDatabase, kRecoverySimple, kAddWindowsUser,
                      kDeleteAllUsers, kInstallXp}) {
    SCOPED_TRACE(control);
    m.messages.clear();
    m.logLines.clear();
    m.logTones.clear();
    batches.clear();
    Click(control);
    ASSERT_EQ(m.messages.size(), 1u) << "one box, no question, no file dialog";
    EXPECT_EQ(m.messages[0].text, missing);
    EXPECT_TRUE(m.fileDialogs.empty());
    EXPECT_TRUE(batches.empty());
    const std::vector<std::string> log = m.LogMessages();
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(std::vector<std::string>(log.begin(), log.begin() + 2),
              (std::vector<std::string>{missing, "Failed: SQL Server DEVBOX does not answer"}));
    EXPECT_EQ(m.LastResult().second, LogTone::Bad);
    EXPECT_TRUE(m.IsEnabled(kRestoreDatabase)) << "busy state ended";
  }
}

// Once the user ended a program of the command, the question to SQL Server
// is not asked: the result says so, with no box claiming the server is silent.
TEST_F(DatabaseTest, AfterTheUserEndedAProgramTheServerIsNotCalledSilent) {
  app.run.startsHeld = true;
  const std::optional<CheckResult> missing = MissingSqlServer(app, SqlTargetOf(app), "Install extended procedures");
  app.run.startsHeld = false;
  ASSERT_TRUE(missing);
  EXPECT_EQ(missing->outcome, Outcome::Failed);
  EXPECT_EQ(missing->text, "SQL Server DEVBOX was not asked: the command was ended by the user");
  EXPECT_TRUE(m.messages.empty());
  EXPECT_TRUE(batches.empty());
}

// After the restore the server is asked for the database: its state and
// files decide the result line.
TEST_F(DatabaseTest, InstallCronusEndsWithWhatTheServerListsForTheDatabase) {
  app.media.index = "C:\\Media\\BC14\\SQLDemoDatabase\\Demo.bak|";
  m.controls.at(kInstallationId).text = "X";
  m.controls.at(kInstallFolderField).text = "C:\\NAV";
  m.SetChecked(kDbInDefaultDir, false);
  fileList = {{"Demo_Data", "C:\\a\\Demo.mdf", "D"}, {"Demo_Log", "C:\\a\\Demo.ldf", "L"}};
  const struct {
    std::vector<std::vector<std::string>> rows;
    bool answers;
    const char* result;
    LogTone tone;
  } cases[] = {
      {{{"ONLINE", "SIMPLE", "ROWS", "C:\\NAV\\X\\X_1.mdf"}, {"ONLINE", "SIMPLE", "LOG", "C:\\NAV\\X\\X_2.ldf"}},
       true,
       "Done: database X on DEVBOX is online, its files C:\\NAV\\X\\X_1.mdf, C:\\NAV\\X\\X_2.ldf", LogTone::Good},
      {{}, true, "Failed: database X on DEVBOX: the server does not list it, the restore left nothing", LogTone::Bad},
      {{{"RESTORING", "FULL", "ROWS", "C:\\NAV\\X\\X_1.mdf"}}, true, "Failed: database X on DEVBOX is RESTORING, not online",
       LogTone::Bad},
      {{{"ONLINE", "SIMPLE", "NULL", "NULL"}}, true, "Failed: database X on DEVBOX is online but has no files", LogTone::Bad},
      // The empty database made for the restore, which the restore did not replace.
      {{{"ONLINE", "SIMPLE", "ROWS", "C:\\NAV\\X\\X_data.mdf"}}, true,
       "Failed: database X on DEVBOX holds the files C:\\NAV\\X\\X_data.mdf, not C:\\NAV\\X\\X_1.mdf: the restore "
       "left nothing",
       LogTone::Bad},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.result);
    databaseRows = c.rows;
    checks.clear();
    Click(kInstallCronus);
    ASSERT_EQ(checks.size(), 2u);
    EXPECT_EQ(checks[1],
              "select d.state_desc, d.recovery_model_desc, f.type_desc, f.physical_name from sys.databases d left "
              "join sys.master_files f on f.database_id = d.database_id where d.name = N'X'");
    EXPECT_EQ(m.LastResult(), std::make_pair(std::string(c.result), c.tone));
  }
}

TEST_F(DatabaseTest, SetRecoveryToSimpleEndsWithTheRecoveryTheServerReports) {
  m.controls.at(kDatabaseList).rows = {{"X"}};
  m.controls.at(kDatabaseList).selected = 0;
  const std::pair<const char*, const char*> cases[] = {
      {"SIMPLE", "Done: database X on DEVBOX uses simple recovery"},
      {"FULL", "Failed: database X on DEVBOX uses FULL recovery, not simple"},
  };
  for (const auto& [recovery, result] : cases) {
    databaseRows = {{"ONLINE", recovery, "ROWS", "C:\\x.mdf"}};
    Click(kRecoverySimple);
    EXPECT_EQ(m.LastResult().first, result);
  }
}

TEST_F(DatabaseTest, RestoreOfADataFileAttachesUnderTheFreedName) {
  m.controls.at(kInstallationId).text = "X";
  m.controls.at(kInstallFolderField).text = "C:\\NAV";
  m.SetChecked(kDbInDefaultDir, false);
  m.fileAnswers.push_back({"E:\\Files\\Demo.mdf"});
  m.onProcess = [this](const ProcessCall& call) {
    if (call.file == "C:\\windows\\system32\\wscript.exe") m.AddFile("C:\\NAV\\X\\Demo.mdf", "MDF");
    return Answer(call);
  };
  Click(kRestoreDatabase);
  EXPECT_TRUE(m.Logged("restorefile: E:\\Files\\Demo.mdf|"));
  EXPECT_FALSE(AnyBatchContains("create database [X] on primary")) << "no empty database stands in the way";
  EXPECT_TRUE(AnyBatchStartsWith(DropDatabaseBatch(Db("X"))));
  const std::vector<std::string> attach = BatchesFrom("use [master];|go|create database [X]|ON");
  ASSERT_GE(attach.size(), 2u);
  EXPECT_TRUE(m.Logged("rename C:\\NAV\\X\\Demo.mdf\r\nto C:\\NAV\\X\\X.mdf"));
  EXPECT_EQ(attach[0], "use [master];|go|create database [X]|ON (FILENAME = N'C:\\NAV\\X\\X.mdf')|FOR ATTACH;|GO");
  EXPECT_EQ(attach[1], SimpleRecoveryBatch(Db("X")));
  EXPECT_EQ(m.FileText("C:\\NAV\\X\\X.mdf"), "MDF");
  EXPECT_FALSE(m.HasFile("C:\\NAV\\X\\Demo.mdf"));
  EXPECT_EQ(app.env.tempFiles, std::vector<std::string>{"C:\\NAV\\X\\Demo.mdf"});
}

TEST_F(DatabaseTest, TheDataFileIsRenamedInPlaceOrNothingIsAttached) {
  const std::string copied = "C:\\NAV\\X\\Demo.mdf", named = "C:\\NAV\\X\\X.mdf";
  struct Case {
    const char* what;
    bool nameTaken;    // a file of the new name lies in the folder already
    bool copyLocked;   // another program holds the copied file open
    const char* line;  // what the log says instead of attaching
  } cases[] = {
      {"the new name is free", false, false, nullptr},
      {"a file of the new name exists", true, false, "The file C:\\NAV\\X\\X.mdf exists already. Nothing is attached."},
      {"the copy cannot be renamed", false, true, "Could not rename C:\\NAV\\X\\Demo.mdf. Nothing is attached."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    m.DeleteFile(named);
    m.DeleteFile(copied);
    m.lockedFiles.clear();
    m.logLines.clear();
    app.env.tempFiles.clear();
    if (c.nameTaken) m.AddFile(named, "OTHER");
    batches.clear();
    m.controls.at(kInstallationId).text = "X";
    m.controls.at(kInstallFolderField).text = "C:\\NAV";
    m.SetChecked(kDbInDefaultDir, false);
    m.fileAnswers.push_back({"E:\\Files\\Demo.mdf"});
    m.onProcess = [&](const ProcessCall& call) {
      if (call.file == "C:\\windows\\system32\\wscript.exe") {
        m.AddFile(copied, "MDF");
        if (c.copyLocked) m.lockedFiles.insert(ToLower(copied));
      }
      return Answer(call);
    };
    Click(kRestoreDatabase);
    EXPECT_TRUE(m.Logged("rename " + copied + "\r\nto " + named));
    if (!c.line) {
      EXPECT_EQ(m.FileText(named), "MDF");
      EXPECT_FALSE(m.HasFile(copied));
      EXPECT_FALSE(BatchesFrom("use [master];|go|create database [X]|ON").empty());
      continue;
    }
    EXPECT_TRUE(m.Logged(c.line));
    EXPECT_TRUE(BatchesFrom("use [master];|go|create database [X]|ON").empty()) << "nothing is attached";
    EXPECT_EQ(m.FileText(copied), "MDF") << "the copy stays as it was";
    EXPECT_EQ(m.HasFile(named), c.nameTaken);
    if (c.nameTaken) EXPECT_EQ(m.FileText(named), "OTHER") << "the file of that name is left alone";
  }
}

TEST_F(DatabaseTest, RestoreWithNothingChosenOnlyReadsTheList) {
  Click(kRestoreDatabase);
  EXPECT_EQ(batches.size(), 1u);
  EXPECT_TRUE(StartsWith(batches[0], "Select name from master.dbo.sysdatabases"));
  EXPECT_TRUE(m.IsEnabled(kRestoreDatabase));
}

// Each command checks the name where it takes it: a refused name is logged
// once, in the words of the check, and reaches no batch further on.
TEST_F(DatabaseTest, ARefusedNameIsLoggedOnceWhereItEntersAndReachesNoBatch) {
  const std::string bad = "a|b";
  const std::string refusal = "database name holds a line break or \"|\" and is refused: a|b";
  struct Case {
    const char* what;
    int control;
  } cases[] = {
      {"install cronus", kInstallCronus}, {"restore", kRestoreDatabase},  {"delete", kDeleteDatabase},
      {"simple recovery", kRecoverySimple}, {"add user", kAddWindowsUser}, {"delete users", kDeleteAllUsers},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    m.logLines.clear();
    batches.clear();
    m.controls.at(kInstallationId).text = bad;
    m.controls.at(kDatabaseList).rows = {{bad}};
    m.SelectRow(kDatabaseList, 0);
    if (c.control == kRestoreDatabase) m.fileAnswers.push_back({"E:\\Backups\\Demo.bak"});
    if (c.control == kDeleteDatabase) m.messageAnswers.push_back(MsgAnswer::Yes);
    Click(c.control);
    const std::vector<std::string> log = m.LogMessages();
    EXPECT_EQ(std::count(log.begin(), log.end(), refusal), 1);
    for (const std::string& batch : batches) EXPECT_EQ(batch.find(bad), std::string::npos) << batch;
  }
}

}  // namespace
}  // namespace ferrule::testing
