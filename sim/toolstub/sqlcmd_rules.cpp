// The batches the played SQL Server answers. Every rule is one row of
// kRules: the statements' pattern (sqltokens.h), and the function that
// answers them from and into the state.

#include <algorithm>
#include <map>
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

void ServiceName(SqlSession& s, const SqlMatch&) {
  ResultSet result{{SysnameColumn("")}, {{s.server.ServiceName()}}};
  s.out.Table(result);
}

void UserDatabases(SqlSession& s, const SqlMatch&) {
  std::vector<std::string> names;
  for (const Database& db : s.server.databases)
    if (!IsSystemDatabase(db.name) && s.HasDbAccess(db)) names.push_back(db.name);
  std::stable_sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) { return LessText(a, b); });
  ResultSet result{{SysnameColumn("name")}, {}};
  for (const std::string& name : names) result.rows.push_back({name});
  s.out.Table(result);
}

void SysadminMembers(SqlSession& s, const SqlMatch&) {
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
void DefaultDataAndLogFolders(SqlSession& s, const SqlMatch&) {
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

void SqlRootFolder(SqlSession& s, const SqlMatch&) { s.out.Line(s.server.root); }

// ------------------------------------------------------------------ rules

const SqlRule kRules[] = {
    {"select @@servicename", ServiceName},

    {"select name from master.dbo.sysdatabases where has_dbaccess(name) = 1 "
     "and name not in ('master', 'tempdb', 'model', 'msdb') order by name",
     UserDatabases},

    {"select p.name as [Name], r.type_desc, r.is_disabled, r.create_date, r.modify_date, r.default_database_name "
     "from sys.server_principals r inner join sys.server_role_members m on r.principal_id = m.role_principal_id "
     "inner join sys.server_principals p on p.principal_id = m.member_principal_id "
     "where r.type = 'R' and r.name = 'sysadmin'",
     SysadminMembers},

    // The default folders: a scratch database created, its file folders
    // read, dropped again.
    {R"(
if exists (select 1 from master.sys.databases where name = 'zzTempDBForDefaultPath')
begin drop database zzTempDBForDefaultPath end
create database zzTempDBForDefaultPath
declare @Default_Data_Path varchar(512), @Default_Log_Path varchar(512)
select @Default_Data_Path =
  (select left(physical_name, len(physical_name) - charindex('\', reverse(physical_name)) + 1)
   from sys.master_files mf inner join sys.databases d on mf.database_id = d.database_id
   where d.name = 'zzTempDBForDefaultPath' and type = 0)
select @Default_Log_Path =
  (select left(physical_name, len(physical_name) - charindex('\', reverse(physical_name)) + 1)
   from sys.master_files mf inner join sys.databases d on mf.database_id = d.database_id
   where d.name = 'zzTempDBForDefaultPath' and type = 1)
if exists (select 1 from master.sys.databases where name = 'zzTempDBForDefaultPath')
begin drop database zzTempDBForDefaultPath end
print @Default_Data_Path
print @Default_Log_Path
)",
     DefaultDataAndLogFolders},

    {R"(
declare @SmoRoot nvarchar(512)
exec master.dbo.xp_instance_regread 'HKEY_LOCAL_MACHINE', 'SOFTWARE\Microsoft\MSSQLServer\Setup', 'SQLPath', @SmoRoot output
print @SmoRoot
)",
     SqlRootFolder},
};

const SqlPattern& Compiled(const char* pattern) {
  static std::map<const char*, SqlPattern> patterns;
  auto it = patterns.find(pattern);
  if (it == patterns.end()) it = patterns.emplace(pattern, SqlPattern(pattern)).first;
  return it->second;
}

}  // namespace

bool AnswerFromRules(SqlSession& session, const std::vector<SqlToken>& tokens, const SqlRule* rules,
                     std::size_t count, size_t& reached) {
  for (std::size_t i = 0; i < count; ++i) {
    const SqlRule& rule = rules[i];
    SqlMatch match;
    size_t got = 0;
    const bool matched = Compiled(rule.pattern).Match(tokens, match, got);
    reached = std::max(reached, got);
    if (!matched || (rule.accepts && !rule.accepts(match))) continue;
    rule.answer(session, match);
    return true;
  }
  return false;
}

bool AnswerBatch(SqlSession& session, const std::vector<SqlToken>& tokens, size_t& reached) {
  // A batch may start with USE; the rest of it runs in that database.
  if (tokens.size() >= 2 && tokens[0].kind == SqlToken::kWord && SameText(tokens[0].text, "use") &&
      (tokens[1].kind == SqlToken::kQuotedName ||
       (tokens[1].kind == SqlToken::kWord && !IsReservedWord(tokens[1].text)))) {
    const std::string name = tokens[1].value;
    if (!IsSystemDatabase(name) && !session.server.FindDatabase(name)) {
      session.out.Message(911, 16, 1, session.serverName, tokens[1].line,
                          "Database '" + name + "' does not exist. Make sure that the name is entered correctly.");
      return true;
    }
    session.database = name;
    size_t rest = 2;
    while (rest < tokens.size() && tokens[rest].kind == SqlToken::kSymbol && tokens[rest].text == ";") ++rest;
    if (rest == tokens.size()) return true;
    size_t got = 0;
    const bool answered = AnswerBatch(session, std::vector<SqlToken>(tokens.begin() + static_cast<std::ptrdiff_t>(rest),
                                                                     tokens.end()), got);
    reached = std::max(reached, rest + got);
    return answered;
  }
  if (!tokens.empty() && tokens[0].kind == SqlToken::kWord && SameText(tokens[0].text, "use")) {
    reached = std::max<size_t>(reached, 1);  // USE takes a name, nothing else
    return false;
  }
  return AnswerFromRules(session, tokens, kRules, reached) || AnswerXpBatch(session, tokens, reached) ||
         AnswerDatabaseBatch(session, tokens, reached);
}

}  // namespace sim
