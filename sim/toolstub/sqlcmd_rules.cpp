// The batches the played SQL Server answers. Every rule is one row of
// kRules: the batch text (exact, or a pattern whose groups carry names), and
// the function that answers it from and into the state.

#include <algorithm>
#include <vector>

#include "sqlcmd.h"
#include "text.h"

namespace sim {

bool SqlSession::HasDbAccess(const Database& db) const {
  if (!SameText(db.state, "ONLINE")) return false;
  return IsSysadmin() || db.FindUserOfLogin(login) != nullptr;
}

namespace {

// ---------------------------------------------------------------- helpers

// Where SQL Server puts the files of a database created without file
// specifications: the server's default data and log folders.
Database NewDatabase(const Server& server, const std::string& name) {
  Database db;
  db.name = name;
  db.files.push_back({"ROWS", name, server.dataPath + name + ".mdf"});
  db.files.push_back({"LOG", name + "_log", server.logPath + name + "_log.ldf"});
  return db;
}

void DropDatabase(Server& server, const std::string& name) {
  std::erase_if(server.databases, [&](const Database& db) { return SameText(db.name, name); });
}

// Left(physical_name, Len(physical_name) - CHARINDEX('\', REVERSE(physical_name)) + 1)
std::string FolderOf(const std::string& path) {
  size_t slash = path.rfind('\\');
  return slash == std::string::npos ? path : path.substr(0, slash + 1);
}

const DbFile* FileOfType(const Database& db, const char* type) {
  for (const DbFile& f : db.files)
    if (SameText(f.type, type)) return &f;
  return nullptr;
}

// ---------------------------------------------------------------- answers

void ServiceName(SqlSession& s, const std::smatch&) {
  ResultSet result{{SysnameColumn("")}, {{s.server.ServiceName()}}};
  s.out.Table(result);
}

void UserDatabases(SqlSession& s, const std::smatch&) {
  std::vector<std::string> names;
  for (const Database& db : s.server.databases)
    if (!IsSystemDatabase(db.name) && s.HasDbAccess(db)) names.push_back(db.name);
  std::stable_sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) { return LessText(a, b); });
  ResultSet result{{SysnameColumn("name")}, {}};
  for (const std::string& name : names) result.rows.push_back({name});
  s.out.Table(result);
}

void SysadminMembers(SqlSession& s, const std::smatch&) {
  // Every column but the first describes the role row (r), not the member.
  const std::string roleCreated = "2003-04-08 09:10:42.287";
  ResultSet result{{SysnameColumn("Name"), NVarCharColumn("type_desc", 60), BitColumn("is_disabled"),
                    DateTimeColumn("create_date"), DateTimeColumn("modify_date"),
                    SysnameColumn("default_database_name")},
                   {}};
  for (const RoleMember& m : s.server.serverRoles) {
    const Login* login = s.server.FindLogin(m.member);
    if (SameText(m.role, "sysadmin") && login)
      result.rows.push_back({login->name, "SERVER_ROLE", "0", roleCreated, roleCreated, std::nullopt});
  }
  s.out.Table(result);
}

// Creates a database with default file locations, reads the folders of its
// two files, drops it again and prints them; a leftover of an interrupted
// earlier run is dropped first.
void DefaultDataAndLogFolders(SqlSession& s, const std::smatch&) {
  const std::string temp = "zzTempDBForDefaultPath";
  if (!s.CanCreateDatabases()) {
    if (s.server.FindDatabase(temp))
      s.out.Message(3701, 11, 1, s.serverName, 3,
                    "Cannot drop the database '" + temp + "', because it does not exist or you do not have permission.");
    s.out.Message(262, 14, 1, s.serverName, 5, "CREATE DATABASE permission denied in database 'master'.");
    s.out.Line("");  // PRINT of the two variables, which stayed NULL
    s.out.Line("");
    return;
  }
  DropDatabase(s.server, temp);
  s.server.databases.push_back(NewDatabase(s.server, temp));
  const Database& created = s.server.databases.back();
  std::string dataFolder = FolderOf(FileOfType(created, "ROWS")->physical);
  std::string logFolder = FolderOf(FileOfType(created, "LOG")->physical);
  DropDatabase(s.server, temp);
  s.changed = true;
  s.out.Line(dataFolder);
  s.out.Line(logFolder);
}

void SqlRootFolder(SqlSession& s, const std::smatch&) { s.out.Line(s.server.root); }

// ------------------------------------------------------------------ rules

const SqlRule kRules[] = {
    {SqlRule::kExact, "select @@ServiceName", ServiceName},

    {SqlRule::kExact,
     "Select name from master.dbo.sysdatabases where HAS_DBACCESS(name)=1 and "
     "name not in('master','tempdb','model','msdb') order by name;",
     UserDatabases},

    {SqlRule::kExact,
     "Select p.name As [Name] ,r.type_desc,r.is_disabled,r.create_date , r.modify_date,r.default_database_name "
     "FROM sys.server_principals r INNER JOIN sys.server_role_members m ON r.principal_id = m.role_principal_id "
     "INNER JOIN sys.server_principals p ON p.principal_id = m.member_principal_id "
     "WHERE r.type = 'R' And r.name = N'sysadmin'",
     SysadminMembers},

    {SqlRule::kExact, R"(
If EXISTS(Select 1 FROM [master].[sys].[databases] WHERE [name] = 'zzTempDBForDefaultPath')
BEGIN
DROP DATABASE zzTempDBForDefaultPath
End;
CREATE DATABASE zzTempDBForDefaultPath;
Declare @Default_Data_Path VARCHAR(512),@Default_Log_Path VARCHAR(512);
Select @Default_Data_Path =
(   Select Left(physical_name,Len(physical_name)-CHARINDEX('\',REVERSE(physical_name))+1)
FROM sys.master_files mf
INNER JOIN sys.[databases] d
ON mf.[database_id] = d.[database_id]
WHERE d.[name] = 'zzTempDBForDefaultPath' And type = 0);
Select @Default_Log_Path =
(   Select Left(physical_name,Len(physical_name)-CHARINDEX('\',REVERSE(physical_name))+1)
FROM sys.master_files mf
INNER JOIN sys.[databases] d
ON mf.[database_id] = d.[database_id]
WHERE d.[name] = 'zzTempDBForDefaultPath' And type = 1);
IF EXISTS(Select 1 FROM [master].[sys].[databases] WHERE [name] = 'zzTempDBForDefaultPath')
BEGIN
DROP DATABASE zzTempDBForDefaultPath
End;
PRINT    @Default_Data_Path;
PRINT    @Default_Log_Path;
)",
     DefaultDataAndLogFolders},

    {SqlRule::kExact, R"(
Declare @SmoRoot nvarchar(512)
exec master.dbo.xp_instance_regread N'HKEY_LOCAL_MACHINE', N'SOFTWARE\Microsoft\MSSQLServer\Setup', N'SQLPath',  @SmoRoot OUTPUT
print @Smoroot
)",
     SqlRootFolder},
};

}  // namespace

bool AnswerFromRules(SqlSession& session, const std::string& collapsed, const SqlRule* rules, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    const SqlRule& rule = rules[i];
    std::smatch groups;
    if (rule.kind == SqlRule::kExact) {
      if (!SameText(collapsed, Collapse(rule.text))) continue;
    } else {
      std::regex pattern(rule.text, std::regex::ECMAScript | std::regex::icase);
      if (!std::regex_match(collapsed, groups, pattern)) continue;
    }
    rule.answer(session, groups);
    return true;
  }
  return false;
}

bool AnswerBatch(SqlSession& session, const std::string& batch) {
  const std::string text = Collapse(batch);
  return AnswerFromRules(session, text, kRules) || AnswerXpBatch(session, batch) || AnswerDatabaseBatch(session, text);
}

}  // namespace sim
