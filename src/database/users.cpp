#include "database/users.h"
#include "services/navpowershell.h"

#include <cstdio>
#include <optional>

#include "common/quote.h"
#include "common/text.h"
#include "database/checks.h"
#include "database/maintenance.h"
#include "services/location.h"
#include "shell/layout.h"
#include "shell/log.h"
#include "shell/sqlselection.h"
#include "shell/prechecks.h"
#include "sql/batch.h"
#include "sysaccess/powershell.h"
#include "sysaccess/process.h"

namespace ferrule {

namespace {

constexpr char kNetworkServiceSid[] = "s-1-5-20";
constexpr char kSuperRoleValues[] = "'SUPER',''";
constexpr char kNullGuid[] = "00000000-0000-0000-0000-000000000000";

std::string DatabaseOrInstallationId(App& app, const std::string& database) {
  return database.empty() ? app.env.installationId : database;
}

// The number a text starts with; 0 when it starts with none. Stops before
// the value could overflow, which is big enough for every comparison here.
long long LeadingNumber(const std::string& text) {
  long long value = 0;
  for (char c : text) {
    if (c < '0' || c > '9' || value > 1000000000000LL) break;
    value = value * 10 + (c - '0');
  }
  return value;
}

// Version texts below "120" (as texts: also 100000 and 110000) name no product database.
SqlTable ReadDatabaseVersion(App& app, const DatabaseName& database) {
  const SqlTable rows = ParseSqlTable(RunSql(app, SqlTargetOf(app), VersionQueryBatch(database), true), 1);
  return FirstCell(rows) < "120" ? SqlTable() : rows;
}

// The Access Control row that gives a user SUPER for all companies, in the
// column layout of the version.
std::string AccessControlInsert(const std::string& version, const std::string& userId) {
  if (version >= "80190")
    return "insert into\"Access Control\" ([User Security ID],[Role ID],[Company Name],[Scope],[App ID]) values ('" +
           userId + "'," + kSuperRoleValues + ",0,'" + kNullGuid + "')";
  return "insert into\"Access Control\" ([User Security ID],[Role ID],[Company Name]) values ('" + userId + "'," +
         kSuperRoleValues + ")";
}

// The account and the Network Service become system administrators and
// owners of the database.
void GrantSqlAccess(App& app, const DatabaseName& database, const std::string& account) {
  const std::string db = database.identifier();
  const std::string accountText = SqlLiteral(account);

  if (SqlTargetOf(app).sqlAuthentication)
    RunSql(app, SqlTargetOf(app), "USE MASTER CREATE LOGIN " + SqlIdentifier(account) + " FROM WINDOWS;|go|", true);

  const std::string networkService = SqlLiteral(LookupAccount(app, kNetworkServiceSid));
  RunSql(app, SqlTargetOf(app), "EXEC master..sp_addsrvrolemember " + accountText + ",'sysadmin'|go", true);
  RunSql(app, SqlTargetOf(app), "EXEC master..sp_addsrvrolemember " + networkService + ",'sysadmin'|go", true);
  RunSql(app, SqlTargetOf(app), "use " + db + "|EXEC sp_grantdbaccess " + accountText + "|go", true);
  RunSql(app, SqlTargetOf(app), "use " + db + "|EXEC sp_addrolemember 'db_owner', " + accountText + "|go", true);
  RunSql(app, SqlTargetOf(app), "use " + db + "|EXEC sp_addrolemember 'db_owner', " + networkService + "|go", true);
}

// The server instance's own cmdlets make the account a SUPER user; false
// when they could not, and the rows are written by hand then.
bool AddServerUser(App& app, const std::string& database, const std::string& account) {
  const std::string instance = LocateServerInstance(app, database, LocateMode::Name);
  std::string upn;
  RunCaptured(app, app.p.sys.GetEnv("comspec"), "/c whoami /upn", app.p.sys.GetEnv("temp"), true, {},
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
  return RunNavPowerShell(app, database, script, false, true, {});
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
std::string RoleTailoredUserBatch(App& app, const DatabaseName& database, const std::string& version,
                                  const std::string& account, const std::string& sid) {
  const std::string db = database.identifier();
  const std::string where = "from " + db + ".[dbo].[User] where [Windows Security ID]=" + SqlLiteral(sid);
  std::string userId = NewGuidText(app);
  const SqlTable existing =
      ParseSqlTable(RunSql(app, SqlTargetOf(app), "Select [Windows Security ID] " + where, true), 1);
  if (!ContainsNoCase(TableText(existing), sid))
    return VersionQueryBatch(database) + NewUserStatements(database, version, userId, account, sid);
  LogLine(app, "User already exists, only granting Super role");
  userId = FirstCell(ParseSqlTable(RunSql(app, SqlTargetOf(app), "Select [User Security ID] " + where, true), 1));
  const std::string id = SingleQuoted(userId);
  return VersionQueryBatch(database) + "use " + db + "|go|" +
         "if not exists (select 1 from \"Access Control\" where [User Security ID]='" + id +
         "' and [Role ID]='SUPER' and [Company Name]='') " + AccessControlInsert(version, id) + "|go";
}

bool IsClassicGeneration(char generation) { return generation == '1' || generation == '5' || generation == '6'; }

// The user rows for the database's generation, written directly; the table
// that holds them ("" when none is written).
std::string WriteUserRows(App& app, const DatabaseName& database, const std::string& version,
                          const std::string& account, const std::string& sid) {
  const char generation = version.empty() ? '\0' : version[0];
  const bool classic = IsClassicGeneration(generation);
  if (!classic && generation != '7' && generation != '8') return "";
  if (sid.empty()) {
    LogLine(app, "No SID found for " + account + ", no user rows are written");
    return "";
  }
  RunSql(app, SqlTargetOf(app),
         classic ? ClassicUserBatch(database, sid) : RoleTailoredUserBatch(app, database, version, account, sid), true);
  return classic ? "Windows Login" : "User";
}

}  // namespace

std::string CurrentAccount(App& app) {
  return ToUpper(app.p.sys.GetEnv("userdomain") + "\\" + app.p.sys.GetEnv("username"));
}

std::string VersionQueryBatch(const DatabaseName& database) {
  return "USE " + database.identifier() + "|select databaseversionno from [$ndo$dbproperty]|go|";
}

std::string NewUserStatements(const DatabaseName& database, const std::string& version, const std::string& userId,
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
  if (version < "70730")
    return head + ")" + userValues + ")|go|" + AccessControlInsert(version, id) + "|go|" + propertyColumns + ")" +
           propertyValues + ")|go";
  if (version < "80190")
    return head + ",[Authentication Email])" + userValues + ",'')|go|" + AccessControlInsert(version, id) + "|go|" +
           propertyColumns + ",[Authentication Object ID])" + propertyValues + ",'')|go";
  return head + ",[Authentication Email],[Contact Email])" + userValues + ",'','')|go|" +
         AccessControlInsert(version, id) + "|go|" + propertyColumns + ",[Authentication Object ID])" +
         propertyValues + ",'')|go";
}

UsersOfDatabase AddWindowsUser(App& app, const std::string& requested) {
  UsersOfDatabase added;
  added.account = CurrentAccount(app);
  added.sid = LookupAccount(app, added.account);
  const std::string database = DatabaseOrInstallationId(app, requested);
  LogLine(app, "Adding user " + added.account + " to database " + database);
  added.database = DatabaseName::Checked(app, database);
  if (!added.database || !IsBatchSafe(app, "account", added.account)) {
    added.database.reset();
    return added;
  }
  GrantSqlAccess(app, *added.database, added.account);
  const SqlTable versionRows = ReadDatabaseVersion(app, *added.database);
  // The product's cmdlets keep their users in the User table.
  if (AddServerUser(app, database, added.account)) {
    added.userTable = "User";
    return added;
  }
  LogLine(app, TableText(versionRows));
  added.userTable = WriteUserRows(app, *added.database, FirstCell(versionRows), added.account, added.sid);
  return added;
}

UsersOfDatabase DeleteAllUsers(App& app, const std::string& requested) {
  UsersOfDatabase left;
  const std::string database = DatabaseOrInstallationId(app, requested);
  const std::optional<DatabaseName> name = DatabaseName::Checked(app, database);
  if (!name) return left;
  left.database = name;
  std::string version = FirstCell(ParseSqlTable(RunSql(app, SqlTargetOf(app), VersionQueryBatch(*name), true), 1));
  if (LeadingNumber(version) < 120) version.clear();
  LogLine(app, "Version in database:" + version);
  if (LeadingNumber(version) > 99999) version = std::string(1, '9');  // the newest generation
  LogLine(app, "Version in database:" + version);
  const std::string db = name->identifier();
  const char generation = version.empty() ? '\0' : version[0];
  if (IsClassicGeneration(generation)) {
    left.userTable = "Windows Login";
    RunSql(app, SqlTargetOf(app),
           "use " + db + "|go|Delete from [dbo].[Windows Login]|Delete from [dbo].[Windows Access Control]"
           "|Delete from [dbo].[User]|Go|",
           true);
  } else if (generation == '7' || generation == '8' || generation == '9') {
    left.userTable = "User";
    RunSql(app, SqlTargetOf(app),
           "use " + db + "|go|Delete from [dbo].[User]|delete from [dbo].[Access Control]|"
           "delete from [dbo].[User Property]|delete from [dbo].[Page Data Personalization]|"
           "delete from [dbo].[User Default Style Sheet]|delete from [dbo].[User Metadata]|"
           "delete from [dbo].[User Personalization]|go|",
           true);
    const std::string instance = PsLiteral(database);
    RunNavPowerShell(app, database,
                     "get-navserveruser " + instance + " | remove-navserveruser " + instance + " -force", false, true,
                     {});
  }
  return left;
}

void GrantServiceAccountAccess(App& app, const DatabaseName& database) {
  const std::string account = LookupAccount(app, kNetworkServiceSid);
  // Without its name there is no login to create: SQL Server rejects "[]".
  if (account.empty()) {
    LogLine(app, "The Network Service account could not be looked up; it was given no access to " + database.text());
    return;
  }
  const std::string name = SqlIdentifier(account);
  RunSql(app, SqlTargetOf(app),
         "USE MASTER CREATE LOGIN " + name + " FROM WINDOWS;|go|" + "USE " + database.identifier() + "|" +
             "create user " + name + " For login " + name + ";|go|" +
             "CREATE SCHEMA [$ndo$navlistener] AUTHORIZATION " + name + ";|go|" + "ALTER USER " + name +
             " With DEFAULT_SCHEMA = [$ndo$navlistener];|GRANT Select ON [Object Tracking] To " + name +
             ";|GO",
         true);
}

void GrantServiceAccountAccess(App& app, const std::string& database) {
  if (const std::optional<DatabaseName> name = DatabaseName::Checked(app, database))
    GrantServiceAccountAccess(app, *name);
}

std::string ReadLookupAccountOutput(const std::string& fileText, const std::string& argument) {
  std::string result;
  // A line ends at CR, at LF or at CR LF.
  for (const std::string& line : Split(ReplaceAll(ReplaceAll(fileText, "\r\n", "\n"), "\r", "\n"), "\n")) {
    if (TrimWhite(line).empty() || ContainsNoCase(line, argument)) continue;
    const std::size_t colon = line.find(':');
    result = TrimWhite(colon == std::string::npos ? line : line.substr(colon + 1));
  }
  return result;
}

std::string LookupAccount(App& app, const std::string& accountOrSid) {
  System& sys = app.p.sys;
  FileSystem& fs = app.p.fs;
  if (!IsBatchSafe(app, "account", accountOrSid)) return "";
  const std::string tool = sys.GetEnv("programdata") + "\\PsGetSid.exe";
  const std::string outputFile = sys.GetEnv("temp") + "\\psgetsid.txt";
  const std::string program = sys.EmbeddedResource("PSGETSID");
  fs.ClearReadOnly(tool);
  if (program.empty() || !fs.WriteFile(tool, program)) {
    LogLine(app, "Could not write " + tool);
    return "";
  }
  // The outer quotes are the ones cmd /c takes away; the tool, the argument
  // and the output file keep theirs, so blanks in the folders split nothing.
  ShellRunAndWait(app, sys.GetEnv("comspec"),
                  " /c \"\"" + CmdQuotable(tool) + "\" \"" + CmdQuotable(accountOrSid) + "\" /accepteula > \"" +
                      CmdQuotable(outputFile) + "\"\"");
  std::string result;
  if (const std::optional<std::string> bytes = fs.ReadFile(outputFile))
    result = ReadLookupAccountOutput(sys.AnsiToUtf8(*bytes), accountOrSid);
  for (const std::string& file : {tool, outputFile}) {
    fs.ClearReadOnly(file);
    fs.DeleteFile(file);
  }
  return result;
}

std::string NewGuidText(App& app) {
  std::string bytes = app.p.sys.RandomBytes(16);
  bytes.resize(16, '\0');
  bytes[6] = static_cast<char>(64 + (static_cast<unsigned char>(bytes[6]) % 16));
  bytes[8] = static_cast<char>(128 + (static_cast<unsigned char>(bytes[8]) % 64));
  std::string text;
  for (int i = 0; i < 16; ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) text += '-';
    char hex[3];
    std::snprintf(hex, sizeof hex, "%02X", static_cast<unsigned char>(bytes[i]));
    text += hex;
  }
  return text;
}

void OnAddWindowsUser(App& app) {
  if (!RequireSqlServer(app, "Add Windows user")) return;
  const UsersOfDatabase added = AddWindowsUser(app, SelectedDatabase(app));
  if (!added.database) return LogResult(app, Failed("the database name was refused, no user is added"));
  LogResult(app, CheckWindowsUser(app, SqlTargetOf(app), *added.database, added.account, added.sid, added.userTable));
}
void OnDeleteAllUsers(App& app) {
  if (!RequireSqlServer(app, "Delete all users")) return;
  const UsersOfDatabase left = DeleteAllUsers(app, SelectedDatabase(app));
  if (!left.database) return LogResult(app, Failed("the database name was refused, no user is deleted"));
  LogResult(app, CheckNoUsers(app, SqlTargetOf(app), *left.database, left.userTable));
}

}  // namespace ferrule
