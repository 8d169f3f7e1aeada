// The batches of the database commands: databases created, dropped,
// restored from simulated backups and attached from data files (their files
// written and removed on disk), logins, users and roles, recovery model, and
// the rows of the product's user tables.
//
// A simulated backup is a text file:
//   ferrule-sim backup | PART of PARTS
//   version N                       (databaseversionno of the database in it)
//   file ROWS|LOG | LOGICAL NAME | PHYSICAL PATH
// A simulated database file starts with "ferrule-sim database file" and may
// carry a "version N" line; an attached data file gives its database that
// version.

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <regex>
#include <vector>

#include "machine.h"
#include "sqlcmd.h"
#include "text.h"

namespace sim {

namespace {

using Groups = std::smatch;

bool StartsWithText(const std::string& text, const std::string& prefix) {
  return text.size() >= prefix.size() && SameText(text.substr(0, prefix.size()), prefix);
}

// Name inside [ ] and text inside ' ' as SQL writes them.
#define NAME "((?:[^\\]]|\\]\\])+)"
#define TEXT "((?:[^']|'')*)"

std::string Unbracket(const std::string& name) {
  std::string out;
  for (size_t i = 0; i < name.size(); ++i) {
    out += name[i];
    if (name[i] == ']' && i + 1 < name.size() && name[i + 1] == ']') ++i;
  }
  return out;
}

std::string Unquote(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    out += text[i];
    if (text[i] == '\'' && i + 1 < text.size() && text[i + 1] == '\'') ++i;
  }
  return out;
}

std::string FolderPart(const std::string& path) {
  size_t slash = path.rfind('\\');
  return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}

void Error(SqlSession& s, int number, int level, const std::string& text) {
  s.out.Message(number, level, 1, s.serverName, 1, text);
}

void Affected(SqlSession& s, size_t count) {
  s.out.Line("");
  s.out.Line("(" + std::to_string(count) + (count == 1 ? " row affected)" : " rows affected)"));
}

Database* Current(SqlSession& s) { return s.server.FindDatabase(s.database); }

// A product database's tables exist once it has a version.
Database* ProductDatabase(SqlSession& s, const std::string& table) {
  Database* db = Current(s);
  if (!db || db->version.empty()) {
    Error(s, 208, 16, "Invalid object name '" + table + "'.");
    return nullptr;
  }
  return db;
}

std::string DatabaseFileText(const std::string& database, const std::string& logical, const std::string& version) {
  std::string text = "ferrule-sim database file | " + database + " | " + logical + "\r\n";
  if (!version.empty()) text += "version " + version + "\r\n";
  return text;
}

bool MissingDatabase(SqlSession& s, const std::string& name, bool alter) {
  if (s.server.FindDatabase(name)) return false;
  if (alter) {
    Error(s, 5011, 14,
          "User does not have permission to alter database '" + name +
              "', the database does not exist, or the database is not in a state that allows access checks.");
    Error(s, 5069, 16, "ALTER DATABASE statement failed.");
  } else {
    Error(s, 911, 16, "Database '" + name + "' does not exist. Make sure that the name is entered correctly.");
  }
  return true;
}

void RemoveDatabase(SqlSession& s, const std::string& name) {
  Database* db = s.server.FindDatabase(name);
  if (!db) return;
  for (const DbFile& f : db->files) DeleteTree(f.physical);
  std::erase_if(s.server.databases, [&](const Database& d) { return SameText(d.name, name); });
  s.changed = true;
}

// ------------------------------------------------------------- databases

void GrantViewServerState(SqlSession&, const Groups&) {}
void KillConnections(SqlSession&, const Groups&) {}  // the simulated server keeps no connections
void Collate(SqlSession& s, const Groups& g) { MissingDatabase(s, Unbracket(g[1]), true); }
void SingleUser(SqlSession& s, const Groups& g) { MissingDatabase(s, Unbracket(g[1]), true); }
void MultiUser(SqlSession& s, const Groups& g) { MissingDatabase(s, Unbracket(g[1]), true); }

void Drop(SqlSession& s, const Groups& g) {
  const std::string name = Unbracket(g[1]);
  if (!s.server.FindDatabase(name)) {
    Error(s, 3701, 11, "Cannot drop the database '" + name + "', because it does not exist or you do not have permission.");
    return;
  }
  if (SameText(s.database, name)) s.database = "master";
  RemoveDatabase(s, name);
}

bool CanCreateFile(SqlSession& s, const std::string& path) {
  if (FolderExists(FolderPart(path))) return true;
  Error(s, 5133, 16, "Directory lookup for the file \"" + path +
                         "\" failed with the operating system error 3(The system cannot find the path specified.).");
  return false;
}

void Create(SqlSession& s, const Groups& g) {
  const std::string name = Unbracket(g[1]);
  if (s.server.FindDatabase(name)) {
    Error(s, 1801, 16, "Database '" + name + "' already exists. Choose a different database name.");
    return;
  }
  const std::string data = Unquote(g[3]), log = Unquote(g[5]);
  if (!CanCreateFile(s, data) || !CanCreateFile(s, log)) {
    Error(s, 1802, 16, "CREATE DATABASE failed. Some file names listed could not be created. Check related errors.");
    return;
  }
  Database db;
  db.name = name;
  db.files.push_back({"ROWS", Unquote(g[2]), data});
  db.files.push_back({"LOG", Unquote(g[4]), log});
  db.users.push_back({"dbo", s.login});
  for (const DbFile& f : db.files) WriteFileAtomically(f.physical, DatabaseFileText(name, f.logical, ""));
  s.server.databases.push_back(db);
  s.changed = true;
}

struct BackupPart {
  int part = 0, parts = 0;
  std::string version;
  std::vector<DbFile> files;
};

std::optional<BackupPart> ReadBackup(const std::string& path) {
  auto bytes = ReadBytes(path);
  if (!bytes) return std::nullopt;
  BackupPart b;
  for (std::string line : Split(*bytes, "\n")) {
    line = Trim(line.substr(0, line.find('\r')));
    std::vector<std::string> f;
    for (const std::string& field : Split(line, "|")) f.push_back(Trim(field));
    if (StartsWithText(line, "ferrule-sim backup") && f.size() > 1) {
      auto of = Split(f[1], " of ");
      if (of.size() == 2) b.part = std::atoi(of[0].c_str()), b.parts = std::atoi(of[1].c_str());
    } else if (StartsWithText(line, "version ")) {
      b.version = Trim(line.substr(8));
    } else if (StartsWithText(line, "file ") && f.size() >= 3) {
      b.files.push_back({Upper(Trim(f[0].substr(5))), f[1], f[2]});
    }
  }
  if (b.parts == 0) return BackupPart{};  // no backup at all: an empty part
  return b;
}

void BackupDeviceMissing(SqlSession& s, const std::string& path, const std::string& what) {
  Error(s, 3201, 16, "Cannot open backup device '" + path +
                         "'. Operating system error 2(The system cannot find the file specified.).");
  Error(s, 3013, 16, what + " is terminating abnormally.");
}

void FileListOnly(SqlSession& s, const Groups& g) {
  const std::string path = Unquote(g[1]);
  auto backup = ReadBackup(path);
  if (!backup) return BackupDeviceMissing(s, path, "RESTORE FILELIST");
  if (backup->parts == 0) {
    Error(s, 3241, 16, "The media family on device '" + path +
                           "' is incorrectly formed. SQL Server cannot process this media family.");
    Error(s, 3013, 16, "RESTORE FILELIST is terminating abnormally.");
    return;
  }
  ResultSet result{{SysnameColumn("LogicalName"), NVarCharColumn("PhysicalName", 260), NVarCharColumn("Type", 1)}, {}};
  for (const DbFile& f : backup->files)
    result.rows.push_back({f.logical, f.physical, std::string(SameText(f.type, "LOG") ? "L" : "D")});
  s.out.Table(result);
}

void Restore(SqlSession& s, const Groups& g) {
  const std::string alterName = Unbracket(g[1]);
  MissingDatabase(s, alterName, true);
  const std::string name = Unbracket(g[2]);
  std::vector<std::string> disks;
  const std::string from = g[3];
  static const std::regex disk("disk='" TEXT "'", std::regex::icase);
  for (auto it = std::sregex_iterator(from.begin(), from.end(), disk); it != std::sregex_iterator(); ++it)
    disks.push_back(Unquote((*it)[1]));
  std::vector<std::pair<std::string, std::string>> moves;
  const std::string with = g[4];
  static const std::regex move("move '" TEXT "' to '" TEXT "',?", std::regex::icase);
  for (auto it = std::sregex_iterator(with.begin(), with.end(), move); it != std::sregex_iterator(); ++it)
    moves.push_back({Unquote((*it)[1]), Unquote((*it)[2])});

  BackupPart first;
  for (size_t i = 0; i < disks.size(); ++i) {
    auto part = ReadBackup(disks[i]);
    if (!part) return BackupDeviceMissing(s, disks[i], "RESTORE DATABASE");
    if (i == 0) first = *part;
  }
  if (first.parts == 0) {
    Error(s, 3241, 16, "The media family on device '" + disks[0] + "' is incorrectly formed. SQL Server cannot process this media family.");
    Error(s, 3013, 16, "RESTORE DATABASE is terminating abnormally.");
    return;
  }
  if (static_cast<int>(disks.size()) != first.parts) {
    Error(s, 3132, 16, "The media set has " + std::to_string(first.parts) + " media families but only " +
                           std::to_string(disks.size()) + " are provided. All members must be provided.");
    Error(s, 3013, 16, "RESTORE DATABASE is terminating abnormally.");
    return;
  }
  Database db;
  db.name = name;
  db.version = first.version;
  db.users.push_back({"dbo", s.login});
  for (const DbFile& f : first.files) {
    std::string target = f.physical;
    for (const auto& m : moves)
      if (SameText(m.first, f.logical)) target = m.second;
    if (!FolderExists(FolderPart(target))) {
      Error(s, 3634, 16, "The operating system returned the error '3(The system cannot find the path specified.)' "
                         "while attempting 'RestoreContainer::ValidateTargetForCreation' on '" + target + "'.");
      Error(s, 3156, 16, "File '" + f.logical + "' cannot be restored to '" + target +
                             "'. Use WITH MOVE to identify a valid location for the file.");
      Error(s, 3013, 16, "RESTORE DATABASE is terminating abnormally.");
      return;
    }
    db.files.push_back({f.type, f.logical, target});
  }
  RemoveDatabase(s, name);
  int pages = 0;
  for (const DbFile& f : db.files) {
    WriteFileAtomically(f.physical, DatabaseFileText(name, f.logical, db.version));
    const int filePages = SameText(f.type, "LOG") ? 2 : 20984;
    pages += filePages;
    s.out.Line("Processed " + std::to_string(filePages) + " pages for database '" + name + "', file '" + f.logical +
               "' on file 1.");
  }
  s.out.Line("RESTORE DATABASE successfully processed " + std::to_string(pages) +
             " pages in 0.412 seconds (397.914 MB/sec).");
  s.server.databases.push_back(db);
  s.changed = true;
}

void Attach(SqlSession& s, const Groups& g) {
  const std::string name = Unbracket(g[1]);
  const std::string path = Unquote(g[2]);
  if (s.server.FindDatabase(name)) {
    Error(s, 1801, 16, "Database '" + name + "' already exists. Choose a different database name.");
    return;
  }
  auto bytes = ReadBytes(path);
  if (!bytes) {
    Error(s, 5120, 16, "Unable to open the physical file \"" + path +
                           "\". Operating system error 2: \"2(The system cannot find the file specified.)\".");
    Error(s, 1802, 16, "CREATE DATABASE failed. Some file names listed could not be created. Check related errors.");
    return;
  }
  Database db;
  db.name = name;
  for (std::string line : Split(*bytes, "\n")) {
    line = Trim(line.substr(0, line.find('\r')));
    if (StartsWithText(line, "version ")) db.version = Trim(line.substr(8));
  }
  const std::string log = FolderPart(path) + name + "_log.ldf";
  db.files.push_back({"ROWS", name + "_Data", path});
  db.files.push_back({"LOG", name + "_Log", log});
  db.users.push_back({"dbo", s.login});
  WriteFileAtomically(log, DatabaseFileText(name, name + "_Log", ""));
  s.out.Line("File activation failure. The physical file name \"" + log + "\" may be incorrect.");
  s.out.Line("New log file '" + log + "' was created.");
  s.server.databases.push_back(db);
  s.changed = true;
}

void Recovery(SqlSession& s, const Groups& g) {
  const std::string name = Unbracket(g[1]);
  if (MissingDatabase(s, name, true)) return;
  s.server.FindDatabase(name)->recovery = Upper(g[2].str());
  s.changed = true;
}

void ShrinkLog(SqlSession& s, const Groups&) {
  Database* db = Current(s);
  if (!db || db->files.size() < 2) {
    Error(s, 8985, 16, "Could not locate file '2' for database '" + s.database + "' in sys.database_files. The file "
                       "either does not exist, or was dropped.");
    return;
  }
  ResultSet result{{IntColumn("DbId"), IntColumn("FileId"), IntColumn("CurrentSize"), IntColumn("MinimumSize"),
                    IntColumn("UsedPages"), IntColumn("EstimatedPages")},
                   {{"5", "2", "256", "256", "256", "256"}}};
  s.out.Table(result);
  s.out.Line("DBCC execution completed. If DBCC printed error messages, contact your system administrator.");
}

// -------------------------------------------------- logins, users, roles

bool LoginMissing(SqlSession& s, const std::string& login) {
  if (s.server.FindLogin(login)) return false;
  Error(s, 15007, 16, "'" + login + "' is not a valid login or you do not have permission.");
  return true;
}

DbUser* FindUser(Database& db, const std::string& name) {
  for (DbUser& u : db.users)
    if (SameText(u.name, name)) return &u;
  return nullptr;
}

void CreateLogin(SqlSession& s, const Groups& g) {
  const std::string login = Unbracket(g[1]);
  if (s.server.FindLogin(login)) {
    Error(s, 15025, 16, "The server principal '" + login + "' already exists.");
    return;
  }
  s.server.logins.push_back({"windows", login, ""});
  s.changed = true;
}

void AddServerRole(SqlSession& s, const Groups& g) {
  const std::string login = Unquote(g[1]), role = Unquote(g[2]);
  if (LoginMissing(s, login) || s.server.IsMember(role, login)) return;
  s.server.serverRoles.push_back({role, s.server.FindLogin(login)->name});
  s.changed = true;
}

void GrantDbAccess(SqlSession& s, const Groups& g) {
  const std::string login = Unquote(g[1]);
  Database* db = Current(s);
  if (!db || LoginMissing(s, login)) return;
  if (db->FindUserOfLogin(login)) {
    Error(s, 15063, 16, "The login already has an account under a different user name.");
    return;
  }
  if (FindUser(*db, login)) {
    Error(s, 15023, 16, "User, group, or role '" + login + "' already exists in the current database.");
    return;
  }
  db->users.push_back({s.server.FindLogin(login)->name, s.server.FindLogin(login)->name});
  s.changed = true;
}

void CreateUser(SqlSession& s, const Groups& g) {
  const std::string user = Unbracket(g[1]), login = Unbracket(g[2]);
  Database* db = Current(s);
  if (!db || LoginMissing(s, login)) return;
  if (FindUser(*db, user) || db->FindUserOfLogin(login)) {
    Error(s, 15023, 16, "User, group, or role '" + user + "' already exists in the current database.");
    return;
  }
  db->users.push_back({user, login});
  s.changed = true;
}

void AddRoleMember(SqlSession& s, const Groups& g) {
  const std::string role = Unquote(g[1]), user = Unquote(g[2]);
  Database* db = Current(s);
  if (!db) return;
  if (!FindUser(*db, user)) {
    Error(s, 15410, 11, "User or role '" + user + "' does not exist in this database.");
    return;
  }
  for (const RoleMember& m : db->roles)
    if (SameText(m.role, role) && SameText(m.member, user)) return;
  db->roles.push_back({role, FindUser(*db, user)->name});
  s.changed = true;
}

bool UserMissing(SqlSession& s, const std::string& user, const std::string& what) {
  Database* db = Current(s);
  if (db && FindUser(*db, user)) return false;
  Error(s, 15151, 16, "Cannot " + what + " the user '" + user + "', because it does not exist or you do not have permission.");
  return true;
}

void CreateSchema(SqlSession& s, const Groups& g) { UserMissing(s, Unbracket(g[2]), "find"); }
void AlterUserAndGrant(SqlSession& s, const Groups& g) { UserMissing(s, Unbracket(g[1]), "alter"); }
void GrantConnect(SqlSession& s, const Groups& g) { UserMissing(s, Unbracket(g[1]), "find"); }

// ------------------------------------------------------ product tables

std::string Cell(const std::vector<std::string>& row, const std::string& column) {
  for (size_t i = 1; i < row.size(); ++i) {
    size_t eq = row[i].find('=');
    if (eq != std::string::npos && SameText(row[i].substr(0, eq), column)) return row[i].substr(eq + 1);
  }
  return "";
}

void Version(SqlSession& s, const Groups&) {
  Database* db = ProductDatabase(s, "$ndo$dbproperty");
  if (!db) return;
  s.out.Table({{IntColumn("databaseversionno")}, {{db->version}}});
}

void ServerInstanceOf(SqlSession& s, const Groups& g) {
  Database* db = s.server.FindDatabase(Unbracket(g[1]));
  if (!db || db->version.empty()) {
    Error(s, 208, 16, "Invalid object name '" + Unbracket(g[1]) + ".dbo.Server Instance'.");
    return;
  }
  s.out.Table({{NVarCharColumn("Service Name", 60)}, {}});
}

void SelectUser(SqlSession& s, const Groups& g) {
  const std::string column = SameText(g[1].str(), "User Security ID") ? "User Security ID" : "Windows Security ID";
  Database* db = s.server.FindDatabase(Unbracket(g[2]));
  if (!db || db->version.empty()) {
    Error(s, 208, 16, "Invalid object name '" + Unbracket(g[2]) + ".dbo.User'.");
    return;
  }
  ResultSet result{{NVarCharColumn(column, column == "User Security ID" ? 36 : 119)}, {}};
  for (const auto& row : db->rows)
    if (SameText(row[0], "User") && SameText(Cell(row, "Windows Security ID"), Unquote(g[3])))
      result.rows.push_back({Cell(row, column)});
  s.out.Table(result);
}

// The names of a column list: [a],[b] or "a","b".
std::vector<std::string> Columns(const std::string& list) {
  std::vector<std::string> names;
  for (const std::string& c : Split(list, ",")) {
    std::string name = Trim(c);
    if (name.size() >= 2 && (name[0] == '[' || name[0] == '"')) name = name.substr(1, name.size() - 2);
    names.push_back(name);
  }
  return names;
}

// The values of a values list: 'text' or numbers, separated by commas.
std::vector<std::string> Values(const std::string& list) {
  std::vector<std::string> values;
  std::string current;
  bool quoted = false;
  for (size_t i = 0; i < list.size(); ++i) {
    char c = list[i];
    if (quoted) {
      if (c == '\'' && i + 1 < list.size() && list[i + 1] == '\'') current += '\'', ++i;
      else if (c == '\'') quoted = false;
      else current += c;
    } else if (c == '\'') {
      quoted = true;
    } else if (c == ',') {
      values.push_back(Trim(current));
      current.clear();
    } else {
      current += c;
    }
  }
  values.push_back(Trim(current));
  return values;
}

void Insert(SqlSession& s, const Groups& g) {
  const std::string table = g[1];
  Database* db = ProductDatabase(s, table);
  if (!db) return;
  std::vector<std::string> columns = Columns(g[2]), values = Values(g[3]);
  if (columns.size() != values.size()) {
    Error(s, 110, 15, "There are fewer columns in the INSERT statement than values specified in the VALUES clause.");
    return;
  }
  std::vector<std::string> row{table};
  for (size_t i = 0; i < columns.size(); ++i) row.push_back(columns[i] + "=" + values[i]);
  db->rows.push_back(row);
  s.changed = true;
  Affected(s, 1);
}

void InsertSuperIfMissing(SqlSession& s, const Groups& g) {
  Database* db = ProductDatabase(s, "Access Control");
  if (!db) return;
  const std::string id = Unquote(g[1]);
  for (const auto& row : db->rows)
    if (SameText(row[0], "Access Control") && SameText(Cell(row, "User Security ID"), id) &&
        SameText(Cell(row, "Role ID"), "SUPER") && Cell(row, "Company Name").empty())
      return;
  static const std::regex insert("^insert into ?\"([^\"]+)\" \\((.*?)\\) values ?\\((.*)\\)$", std::regex::icase);
  const std::string statement = g[2];
  Groups inner;
  if (std::regex_match(statement, inner, insert)) Insert(s, inner);
}

void DeleteRows(SqlSession& s, const Groups& g) {
  static const std::regex table("delete from \\[dbo\\]\\.\\[([^\\]]+)\\]", std::regex::icase);
  const std::string text = g[0];
  std::vector<std::string> tables;
  for (auto it = std::sregex_iterator(text.begin(), text.end(), table); it != std::sregex_iterator(); ++it)
    tables.push_back((*it)[1]);
  Database* db = ProductDatabase(s, "dbo." + (tables.empty() ? std::string() : tables[0]));
  if (!db) return;
  for (const std::string& t : tables) {
    size_t before = db->rows.size();
    std::erase_if(db->rows, [&](const std::vector<std::string>& row) { return SameText(row[0], t); });
    Affected(s, before - db->rows.size());
  }
  s.changed = true;
}

struct DbRule {
  const char* pattern;
  void (*answer)(SqlSession& s, const Groups& g);
};

const DbRule kDbRules[] = {
    {"grant view server state to \\[public\\]", GrantViewServerState},
    {"set nocount on declare @databasename .*", KillConnections},
    {"alter database \\[" NAME "\\] set single_user with rollback immediate", SingleUser},
    {"alter database \\[" NAME "\\] set single_user with rollback immediate restore database \\[" NAME
     "\\] from (disk='(?:[^']|'')*'(?: ?,disk='(?:[^']|'')*')*) with (.*)replace",
     Restore},
    {"alter database \\[" NAME "\\] set multi_user", MultiUser},
    {"drop database \\[" NAME "\\]", Drop},
    {"create database \\[" NAME "\\] on primary \\( name = n'" TEXT "', filename = n'" TEXT "', .* log on \\( name = n'" TEXT
     "', filename = n'" TEXT "' ,.*\\)",
     Create},
    {"alter database \\[" NAME "\\] collate \\S+", Collate},
    {"restore filelistonly from disk='" TEXT "'", FileListOnly},
    {"create database \\[" NAME "\\] on \\(filename = '" TEXT "'\\) for attach;?", Attach},
    {"alter database \\[" NAME "\\] set recovery (simple|full|bulk_logged)", Recovery},
    {"dbcc shrinkfile\\(2, truncateonly\\);?", ShrinkLog},
    {"create login \\[" NAME "\\] from windows;?", CreateLogin},
    {"exec master\\.\\.sp_addsrvrolemember '" TEXT "', ?'" TEXT "'", AddServerRole},
    {"exec sp_grantdbaccess '" TEXT "'", GrantDbAccess},
    {"exec sp_addrolemember '" TEXT "', ?'" TEXT "'", AddRoleMember},
    {"create user \\[" NAME "\\] for login \\[" NAME "\\];?", CreateUser},
    {"create schema \\[" NAME "\\] authorization \\[" NAME "\\];?", CreateSchema},
    {"alter user \\[" NAME "\\] with default_schema = \\[" NAME "\\];? grant select on \\[object tracking\\] to \\[" NAME
     "\\];?",
     AlterUserAndGrant},
    {"grant connect to \\[" NAME "\\]", GrantConnect},
    {"select databaseversionno from \\[\\$ndo\\$dbproperty\\]", Version},
    {"select top \\(1\\) \\[service name\\] from \\[" NAME "\\]\\.\\[dbo\\]\\.\\[server instance\\] where .*",
     ServerInstanceOf},
    {"select \\[(windows security id|user security id)\\] from \\[" NAME
     "\\]\\.\\[dbo\\]\\.\\[user\\] where \\[windows security id\\]='" TEXT "'",
     SelectUser},
    {"insert into ?\"([^\"]+)\" \\((.*?)\\) values ?\\((.*)\\)", Insert},
    {"if not exists \\(select 1 from \"access control\" where \\[user security id\\]='" TEXT
     "' and \\[role id\\]='super' and \\[company name\\]=''\\) (insert into.*)",
     InsertSuperIfMissing},
    {"(?:delete from \\[dbo\\]\\.\\[[^\\]]+\\] ?)+", DeleteRows},
};

}  // namespace

bool AnswerDatabaseBatch(SqlSession& s, const std::string& collapsed) {
  std::string rest = collapsed;
  // A batch may start with USE; the rest of it runs in that database.
  static const std::regex use("^use (\\[" NAME "\\]|\\w+);?(?: (.*))?$", std::regex::icase);
  Groups u;
  if (std::regex_match(collapsed, u, use)) {
    std::string name = u[2].matched ? Unbracket(u[2]) : u[1].str();
    if (!IsSystemDatabase(name) && MissingDatabase(s, name, false)) return true;
    s.database = name;
    rest = u[3].matched ? u[3].str() : "";
    if (rest.empty()) return true;
  }
  for (const DbRule& rule : kDbRules) {
    const std::regex pattern(std::string("^") + rule.pattern + "$", std::regex::icase);
    Groups g;
    if (std::regex_match(rest, g, pattern)) {
      rule.answer(s, g);
      return true;
    }
  }
  return false;
}

}  // namespace sim
