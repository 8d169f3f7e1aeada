#include "database/users.h"

#include <optional>

#include "database/builtinaccounts.h"

#include "common/quote.h"
#include "common/text.h"
#include "common/version.h"
#include "database/checks.h"
#include "product/location.h"
#include "product/navpowershell.h"
#include "product/prechecks.h"
#include "sql/batch.h"
#include "sysaccess/accounts.h"
#include "sysaccess/process.h"

namespace ferrule {

namespace {

constexpr char kSuperRoleValues[] = "'SUPER',''";

// A version below 120 names no product database.
SqlTable ReadDatabaseVersion(Host& host, const SqlTarget& target, const DatabaseName& database) {
  const SqlTable rows = ParseSqlTable(RunSql(host, target, VersionQueryBatch(database), true), 1);
  return UserLayoutOf(FirstCell(rows)) == UserLayout::None ? SqlTable() : rows;
}

// The Access Control row that gives a user SUPER for all companies, in the
// column layout of the version.
std::string AccessControlInsert(UserLayout layout, const std::string& userId) {
  if (layout == UserLayout::User2015)
    return "insert into\"Access Control\" ([User Security ID],[Role ID],[Company Name],[Scope],[App ID]) values ('" +
           userId + "'," + kSuperRoleValues + ",0,'" + kNullGuid + "')";
  return "insert into\"Access Control\" ([User Security ID],[Role ID],[Company Name]) values ('" + userId + "'," +
         kSuperRoleValues + ")";
}

// The account and the Network Service become system administrators and
// owners of the database.
void GrantSqlAccess(Host& host, const SqlTarget& target, const DatabaseName& database, const std::string& account) {
  const std::string db = database.identifier();
  const std::string accountText = SqlUnicodeLiteral(account);

  if (target.sqlAuthentication)
    RunSql(host, target, "USE MASTER CREATE LOGIN " + SqlIdentifier(account) + " FROM WINDOWS;|go|", true);

  RunSql(host, target, "EXEC master..sp_addsrvrolemember " + accountText + ",'sysadmin'|go", true);
  RunSql(host, target, AddAccountAsSysadminBatch(kNetworkServiceSid), true);
  RunSql(host, target, "use " + db + "|EXEC sp_grantdbaccess " + accountText + "|go", true);
  RunSql(host, target, "use " + db + "|EXEC sp_addrolemember 'db_owner', " + accountText + "|go", true);
  RunSql(host, target, AddAccountAsOwnerBatch(database, kNetworkServiceSid), true);
}

// The server instance's own cmdlets make the account a SUPER user; false
// when they could not, and the rows are written by hand then.
bool AddServerUser(Host& host, const SqlTarget& target, const std::string& database, const std::string& account) {
  const std::string instance = LocateServerInstance(host, target, database).name;
  std::string upn;
  RunCaptured(host, SystemProgram(host, "whoami.exe"), "/upn", host.p.sys.GetEnv("temp"), true, {}, kConsoleToolText.reads,
              [&](const std::vector<std::string>& lines) {
                for (const std::string& line : lines) upn += line;
              });
  upn = TrimWhite(upn);
  // A local account has no principal name: the cmdlet then gets no
  // -authenticationemail at all rather than a switch without its value.
  const std::string email = upn.empty() ? "" : " -authenticationemail " + PsLiteral(upn);
  const std::string psAccount = PsLiteral(account);
  const std::string script = "New-Navserveruser " + PsLiteral(instance) + " -Windowsaccount " + psAccount + email +
                             "\r\nNew-NavServerUserPermissionSet " + PsLiteral(instance) + " -windowsaccount " +
                             psAccount + " -PermissionSetId SUPER";
  return RunNavPowerShell(host, target, database, script, false, true, {});
}

// Before release 7 a Windows user is a login row with its role.
std::string ClassicUserBatch(const DatabaseName& database, const std::string& sid) {
  const std::string sidText = SingleQuoted(sid);
  return "use " + database.identifier() + "|go|Insert into \"Windows Login\" ([SID]) values ('" + sidText +
         "')|go|" + "insert into \"Windows Access Control\" (\"Login SID\",\"Role ID\",\"Company Name\") values ('" +
         sidText + "','SUPER','')|go|";
}

// From release 7 on a Windows user is a user row with its SID; one that is
// there already only gets SUPER, when it lacks it.
std::string RoleTailoredUserBatch(Host& host, const SqlTarget& target, const DatabaseName& database,
                                  UserLayout layout, const std::string& account, const std::string& sid) {
  const std::string db = database.identifier();
  const std::string where = "from " + db + ".[dbo].[User] where [Windows Security ID]=" + SqlLiteral(sid);
  std::string userId = NewGuidText(host);
  const SqlTable existing =
      ParseSqlTable(RunSql(host, target, "Select [Windows Security ID] " + where, true), 1);
  if (!ContainsNoCase(TableText(existing), sid))
    return VersionQueryBatch(database) + NewUserStatements(database, layout, userId, account, sid);
  LogLine(host, "User already exists, only granting Super role");
  userId = FirstCell(ParseSqlTable(RunSql(host, target, "Select [User Security ID] " + where, true), 1));
  const std::string id = SingleQuoted(userId);
  return VersionQueryBatch(database) + "use " + db + "|go|" +
         "if not exists (select 1 from \"Access Control\" where [User Security ID]='" + id +
         "' and [Role ID]='SUPER' and [Company Name]='') " + AccessControlInsert(layout, id) + "|go";
}

// The user rows in the layout of the database's version, written directly;
// the table that holds them ("" when none is written).
std::string WriteUserRows(Host& host, const SqlTarget& target, const DatabaseName& database,
                          const std::string& version, const std::string& account, const std::string& sid) {
  const UserLayout layout = UserLayoutOf(version);
  if (layout == UserLayout::None) return "";
  if (sid.empty()) {
    LogLine(host, "No SID found for " + account + ", no user rows are written");
    return "";
  }
  const bool classic = layout == UserLayout::WindowsLogin;
  RunSql(host, target,
         classic ? ClassicUserBatch(database, sid) : RoleTailoredUserBatch(host, target, database, layout, account, sid),
         true);
  return UserTableOf(layout);
}

}  // namespace

UserLayout UserLayoutOf(const std::string& version) {
  const long long number = LeadingNumber(version);
  if (number < 120) return UserLayout::None;
  if (number < 70000) return UserLayout::WindowsLogin;
  if (number < 70730) return UserLayout::User2013;
  if (number < 80190) return UserLayout::User2013R2;
  return UserLayout::User2015;
}

std::string UserTableOf(UserLayout layout) {
  switch (layout) {
    case UserLayout::None: return "";
    case UserLayout::WindowsLogin: return "Windows Login";
    default: return "User";
  }
}

std::string VersionQueryBatch(const DatabaseName& database) {
  return "USE " + database.identifier() + "|select databaseversionno from [$ndo$dbproperty]|go|";
}

std::string NewUserStatements(const DatabaseName& database, UserLayout layout, const std::string& userId,
                              const std::string& account, const std::string& sid) {
  const std::string db = database.identifier();
  const std::string id = SingleQuoted(userId);
  const std::string name = SingleQuoted(account);
  const std::string sidText = SingleQuoted(sid);
  const std::string userColumns =
      "[User Security ID],[User Name],[Full Name],[State],[Expiry Date],[Windows Security ID],[Change Password],"
      "[License Type]";
  const std::string userValues =
      " values ('" + id + "','" + name + "','',0,'1753-01-01 00:00:00.000','" + sidText + "',0,0";
  const std::string propertyColumns =
      "insert into\"User Property\" ([User Security ID],[Password],[Name Identifier],[Authentication Key],"
      "[WebServices Key],[WebServices Key Expiry Date]";
  const std::string propertyValues = " values('" + id + "','','','','','1753-01-01 00:00:00.000'";
  const std::string head = "use " + db + "|go|Insert into \"User\" (" + userColumns;
  if (layout == UserLayout::User2013)
    return head + ")" + userValues + ")|go|" + AccessControlInsert(layout, id) + "|go|" + propertyColumns + ")" +
           propertyValues + ")|go";
  if (layout == UserLayout::User2013R2)
    return head + ",[Authentication Email])" + userValues + ",'')|go|" + AccessControlInsert(layout, id) + "|go|" +
           propertyColumns + ",[Authentication Object ID])" + propertyValues + ",'')|go";
  return head + ",[Authentication Email],[Contact Email])" + userValues + ",'','')|go|" +
         AccessControlInsert(layout, id) + "|go|" + propertyColumns + ",[Authentication Object ID])" +
         propertyValues + ",'')|go";
}

UsersOfDatabase AddWindowsUser(Host& host, const SqlTarget& target, const std::string& database) {
  UsersOfDatabase added;
  added.account = CurrentAccount(host);
  added.sid = LookupAccount(host, added.account);
  LogLine(host, "Adding user " + added.account + " to database " + database);
  added.database = DatabaseName::Checked(host, database);
  if (!added.database || !IsBatchSafe(host, "account", added.account)) {
    added.database.reset();
    return added;
  }
  GrantSqlAccess(host, target, *added.database, added.account);
  const SqlTable versionRows = ReadDatabaseVersion(host, target, *added.database);
  // The product's cmdlets keep their users in the User table.
  if (AddServerUser(host, target, database, added.account)) {
    added.userTable = "User";
    return added;
  }
  LogLine(host, TableText(versionRows));
  added.userTable = WriteUserRows(host, target, *added.database, FirstCell(versionRows), added.account, added.sid);
  return added;
}

UsersOfDatabase DeleteAllUsers(Host& host, const SqlTarget& target, const std::string& database) {
  UsersOfDatabase left;
  const std::optional<DatabaseName> name = DatabaseName::Checked(host, database);
  if (!name) return left;
  left.database = name;
  std::string version = FirstCell(ParseSqlTable(RunSql(host, target, VersionQueryBatch(*name), true), 1));
  const UserLayout layout = UserLayoutOf(version);
  if (layout == UserLayout::None) version.clear();
  LogLine(host, "Version in database:" + version);
  if (LeadingNumber(version) > 99999) version = std::string(1, '9');  // the newest generation
  LogLine(host, "Version in database:" + version);
  const std::string db = name->identifier();
  left.userTable = UserTableOf(layout);
  if (layout == UserLayout::WindowsLogin) {
    RunSql(host, target,
           "use " + db + "|go|Delete from [dbo].[Windows Login]|Delete from [dbo].[Windows Access Control]"
           "|Delete from [dbo].[User]|Go|",
           true);
  } else if (layout != UserLayout::None) {
    RunSql(host, target,
           "use " + db + "|go|Delete from [dbo].[User]|delete from [dbo].[Access Control]|"
           "delete from [dbo].[User Property]|delete from [dbo].[Page Data Personalization]|"
           "delete from [dbo].[User Default Style Sheet]|delete from [dbo].[User Metadata]|"
           "delete from [dbo].[User Personalization]|go|",
           true);
    const std::string instance = PsLiteral(database);
    RunNavPowerShell(host, target, database,
                     "get-navserveruser " + instance + " | remove-navserveruser " + instance + " -force", false, true,
                     {});
  }
  return left;
}

void GrantServiceAccountAccess(Host& host, const SqlTarget& target, const DatabaseName& database) {
  RunSql(host, target, ServiceLoginBatch(database, kNetworkServiceSid), true);
}

void GrantServiceAccountAccess(Host& host, const SqlTarget& target, const std::string& database) {
  if (const std::optional<DatabaseName> name = DatabaseName::Checked(host, database))
    GrantServiceAccountAccess(host, target, *name);
}

namespace {

// The database the Databases tab names, else the installation ID's.
const std::string& DatabaseOf(const Request& request) {
  return request.database.empty() ? request.installationId : request.database;
}

}  // namespace

CheckResult AddWindowsUserToDatabase(Host& host, const Request& request) {
  if (auto missing = MissingSqlServer(host, request.sql, "Add Windows user")) return *missing;
  const UsersOfDatabase added = AddWindowsUser(host, request.sql, DatabaseOf(request));
  if (!added.database) return Failed("the database name was refused, no user is added");
  return CheckWindowsUser(host, request.sql, *added.database, added.account, added.sid, added.userTable);
}

CheckResult DeleteAllUsersOfDatabase(Host& host, const Request& request) {
  if (auto missing = MissingSqlServer(host, request.sql, "Delete all users")) return *missing;
  const UsersOfDatabase left = DeleteAllUsers(host, request.sql, DatabaseOf(request));
  if (!left.database) return Failed("the database name was refused, no user is deleted");
  return CheckNoUsers(host, request.sql, *left.database, left.userTable);
}

}  // namespace ferrule
