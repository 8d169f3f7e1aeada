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
#include <vector>

#include "machine.h"
#include "sqlcmd.h"
#include "text.h"

namespace sim {

namespace {

using Groups = SqlMatch;

bool StartsWithText(const std::string& text, const std::string& prefix) {
  return text.size() >= prefix.size() && SameText(text.substr(0, prefix.size()), prefix);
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
void Collate(SqlSession& s, const Groups& g) { MissingDatabase(s, g[1], true); }
void SingleUser(SqlSession& s, const Groups& g) { MissingDatabase(s, g[1], true); }
void MultiUser(SqlSession& s, const Groups& g) { MissingDatabase(s, g[1], true); }

void Drop(SqlSession& s, const Groups& g) {
  const std::string name = g[1];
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
  const std::string name = g[1];
  if (s.server.FindDatabase(name)) {
    Error(s, 1801, 16, "Database '" + name + "' already exists. Choose a different database name.");
    return;
  }
  const std::string data = g[3], log = g[6];
  if (!CanCreateFile(s, data) || !CanCreateFile(s, log)) {
    Error(s, 1802, 16, "CREATE DATABASE failed. Some file names listed could not be created. Check related errors.");
    return;
  }
  Database db;
  db.name = name;
  db.files.push_back({"ROWS", g[2], data});
  db.files.push_back({"LOG", g[5], log});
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
  const std::string path = g[1];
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

// The items of RESTORE's FROM and WITH clauses.
const SqlPattern& DiskItem() {
  static const SqlPattern pattern("disk = {text}");
  return pattern;
}
const SqlPattern& MoveItem() {
  static const SqlPattern pattern("move {text} to {text}");
  return pattern;
}
const SqlPattern& OtherRestoreOption() {
  static const SqlPattern pattern("{replace|recovery|norecovery|stats|file|checksum|continue_after_error} {...}");
  return pattern;
}

bool RestoreOptionsParse(const Groups& g) {
  if (!MatchList(g.Span(3), DiskItem(), ",")) return false;
  auto options = MatchList(g.Span(4), OtherRestoreOption(), ",");
  auto moves = MatchList(g.Span(4), MoveItem(), ",");
  if (options || moves) return true;
  // A mixture: every item one or the other.
  std::vector<SqlToken> item;
  size_t reached = 0;
  auto ok = [&]() {
    SqlMatch m;
    return MoveItem().Match(item, m, reached) || OtherRestoreOption().Match(item, m, reached);
  };
  for (const SqlToken& t : g.Span(4)) {
    if (t.kind == SqlToken::kSymbol && t.text == ",") {
      if (!ok()) return false;
      item.clear();
    } else {
      item.push_back(t);
    }
  }
  return ok();
}

void Restore(SqlSession& s, const Groups& g) {
  const std::string alterName = g[1];
  MissingDatabase(s, alterName, true);
  const std::string name = g[2];
  std::vector<std::string> disks;
  const auto diskItems = MatchList(g.Span(3), DiskItem(), ",");
  for (const SqlMatch& d : *diskItems) disks.push_back(d[1]);
  std::vector<std::pair<std::string, std::string>> moves;
  bool replace = false;
  std::vector<SqlToken> item;
  auto take = [&]() {
    SqlMatch m;
    size_t reached = 0;
    if (MoveItem().Match(item, m, reached)) moves.push_back({m[1], m[2]});
    else if (item.size() == 1 && SameText(item[0].text, "replace")) replace = true;
    item.clear();
  };
  for (const SqlToken& t : g.Span(4)) {
    if (t.kind == SqlToken::kSymbol && t.text == ",") take();
    else item.push_back(t);
  }
  take();
  if (!replace && s.server.FindDatabase(name)) {
    Error(s, 3159, 16, "The tail of the log for the database \"" + name +
                           "\" has not been backed up. Use BACKUP LOG WITH NORECOVERY to backup the log if it contains "
                           "work you do not want to lose. Use the WITH REPLACE or WITH STOPAT clause of the RESTORE "
                           "statement to just overwrite the contents of the log.");
    Error(s, 3013, 16, "RESTORE DATABASE is terminating abnormally.");
    return;
  }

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
  const std::string name = g[1];
  const std::string path = g[2];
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
  const std::string name = g[1];
  if (MissingDatabase(s, name, true)) return;
  s.server.FindDatabase(name)->recovery = Upper(g[2]);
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
  const std::string login = g[1];
  if (s.server.FindLogin(login)) {
    Error(s, 15025, 16, "The server principal '" + login + "' already exists.");
    return;
  }
  s.server.logins.push_back({"windows", login, ""});
  s.changed = true;
}

void AddServerRole(SqlSession& s, const Groups& g) {
  const std::string login = g[3], role = g[4];
  if (LoginMissing(s, login) || s.server.IsMember(role, login)) return;
  s.server.serverRoles.push_back({role, s.server.FindLogin(login)->name});
  s.changed = true;
}

void GrantDbAccess(SqlSession& s, const Groups& g) {
  const std::string login = g[2];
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
  const std::string user = g[1], login = g[2];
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
  const std::string role = g[2], user = g[3];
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

void CreateSchema(SqlSession& s, const Groups& g) { UserMissing(s, g[2], "find"); }
void AlterUserAndGrant(SqlSession& s, const Groups& g) { UserMissing(s, g[1], "alter"); }
void GrantConnect(SqlSession& s, const Groups& g) { UserMissing(s, g[1], "find"); }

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

// A database's state and files as sys.databases and sys.master_files give
// them; with the left join a database without files still gives one row.
void DatabaseStateAndFiles(SqlSession& s, const Groups& g) {
  ResultSet result{{NVarCharColumn("state_desc", 60), NVarCharColumn("recovery_model_desc", 60),
                    NVarCharColumn("type_desc", 60), NVarCharColumn("physical_name", 260)},
                   {}};
  if (const Database* db = s.server.FindDatabase(g[1])) {
    for (const DbFile& file : db->files) result.rows.push_back({db->state, db->recovery, file.type, file.physical});
    if (db->files.empty()) result.rows.push_back({db->state, db->recovery, std::nullopt, std::nullopt});
  }
  s.out.Table(result);
}

void ServerInstanceOf(SqlSession& s, const Groups& g) {
  Database* db = s.server.FindDatabase(g[1]);
  if (!db || db->version.empty()) {
    Error(s, 208, 16, "Invalid object name '" + g[1] + ".dbo.Server Instance'.");
    return;
  }
  s.out.Table({{NVarCharColumn("Service Name", 60)}, {}});
}

void SelectUser(SqlSession& s, const Groups& g) {
  const std::string column = SameText(g[1], "User Security ID") ? "User Security ID" : "Windows Security ID";
  Database* db = s.server.FindDatabase(g[2]);
  if (!db || db->version.empty()) {
    Error(s, 208, 16, "Invalid object name '" + g[2] + ".dbo.User'.");
    return;
  }
  ResultSet result{{NVarCharColumn(column, column == "User Security ID" ? 36 : 119)}, {}};
  for (const auto& row : db->rows)
    if (SameText(row[0], "User") && SameText(Cell(row, "Windows Security ID"), g[3]))
      result.rows.push_back({Cell(row, column)});
  s.out.Table(result);
}

// select count(*) from a product table of a database named in full: every
// row of the table, or those whose column holds the value.
void CountRows(SqlSession& s, const Groups& g, const std::string* column, const std::string* value) {
  Database* db = s.server.FindDatabase(g[1]);
  if (!db || db->version.empty()) {
    Error(s, 208, 16, "Invalid object name '" + g[1] + ".dbo." + g[2] + "'.");
    return;
  }
  long count = 0;
  for (const auto& row : db->rows)
    if (SameText(row[0], g[2]) && (!column || SameText(Cell(row, *column), *value))) ++count;
  s.out.Table({{IntColumn("Users")}, {{std::to_string(count)}}});
}
void CountAllRows(SqlSession& s, const Groups& g) { CountRows(s, g, nullptr, nullptr); }
void CountRowsWhere(SqlSession& s, const Groups& g) {
  const std::string column = g[3], value = g[4];
  CountRows(s, g, &column, &value);
}

// The names of a column list and the values of a values list ('text' or
// numbers); nothing when either is no such list.
const SqlPattern& NameItem() {
  static const SqlPattern pattern("{name}");
  return pattern;
}
const SqlPattern& ValueItem() {
  static const SqlPattern pattern("{any}");
  return pattern;
}

bool InsertLists(const std::vector<SqlToken>& columns, const std::vector<SqlToken>& values) {
  auto v = MatchList(values, ValueItem(), ",");
  if (!MatchList(columns, NameItem(), ",") || !v) return false;
  for (const SqlMatch& m : *v) {
    const SqlToken& t = m.Span(1).front();
    if (t.kind != SqlToken::kString && t.kind != SqlToken::kNumber && !SameText(t.text, "null")) return false;
  }
  return true;
}

void InsertRow(SqlSession& s, const std::string& table, const std::vector<SqlToken>& columnList,
               const std::vector<SqlToken>& valueList) {
  Database* db = ProductDatabase(s, table);
  if (!db) return;
  std::vector<std::string> columns, values;
  const auto columnItems = MatchList(columnList, NameItem(), ",");
  const auto valueItems = MatchList(valueList, ValueItem(), ",");
  for (const SqlMatch& m : *columnItems) columns.push_back(m[1]);
  for (const SqlMatch& m : *valueItems) values.push_back(m.Span(1).front().value);
  if (columns.size() != values.size()) {
    if (columns.size() < values.size())
      Error(s, 110, 15, "There are fewer columns in the INSERT statement than values specified in the VALUES clause. "
                        "The number of values in the VALUES clause must match the number of columns specified in the "
                        "INSERT statement.");
    else
      Error(s, 109, 15, "There are more columns in the INSERT statement than values specified in the VALUES clause. "
                        "The number of values in the VALUES clause must match the number of columns specified in the "
                        "INSERT statement.");
    return;
  }
  std::vector<std::string> row{table};
  for (size_t i = 0; i < columns.size(); ++i) row.push_back(columns[i] + "=" + values[i]);
  db->rows.push_back(row);
  s.changed = true;
  Affected(s, 1);
}

bool InsertParses(const Groups& g) { return InsertLists(g.Span(2), g.Span(3)); }
void Insert(SqlSession& s, const Groups& g) { InsertRow(s, g[1], g.Span(2), g.Span(3)); }

bool InsertSuperParses(const Groups& g) { return InsertLists(g.Span(4), g.Span(5)); }
void InsertSuperIfMissing(SqlSession& s, const Groups& g) {
  Database* db = ProductDatabase(s, g[1]);
  if (!db) return;
  const std::string id = g[2];
  for (const auto& row : db->rows)
    if (SameText(row[0], g[1]) && SameText(Cell(row, "User Security ID"), id) &&
        SameText(Cell(row, "Role ID"), "SUPER") && Cell(row, "Company Name").empty())
      return;
  InsertRow(s, g[3], g.Span(4), g.Span(5));
}

// DELETE [FROM] [schema.]table, one statement after the other.
std::optional<std::vector<std::string>> DeletedTables(const std::vector<SqlToken>& tokens) {
  static const SqlPattern one("delete {from|} {name} . {name}");
  std::vector<std::string> tables;
  std::vector<SqlToken> statement;
  auto close = [&]() {
    SqlMatch m;
    size_t reached = 0;
    if (!one.Match(statement, m, reached)) return false;
    tables.push_back(m[3]);
    statement.clear();
    return true;
  };
  for (size_t i = 0; i < tokens.size(); ++i) {
    if (i > 0 && tokens[i].kind == SqlToken::kWord && SameText(tokens[i].text, "delete") && !close())
      return std::nullopt;
    statement.push_back(tokens[i]);
  }
  if (!close()) return std::nullopt;
  return tables;
}

bool DeletesParse(const Groups& g) { return DeletedTables(g.Span(0)).has_value(); }

void DeleteRows(SqlSession& s, const Groups& g) {
  const std::vector<std::string> tables = *DeletedTables(g.Span(0));
  Database* db = ProductDatabase(s, "dbo." + tables[0]);
  if (!db) return;
  for (const std::string& t : tables) {
    size_t before = db->rows.size();
    std::erase_if(db->rows, [&](const std::vector<std::string>& row) { return SameText(row[0], t); });
    Affected(s, before - db->rows.size());
  }
  s.changed = true;
}

const SqlRule kDbRules[] = {
    {"grant view server state to {public|[public]}", GrantViewServerState},
    // Ends the connections to a database: PRINT and EXEC of the KILL
    // statements it collects.
    {"set nocount on declare @databasename {...}", KillConnections},
    {"alter database {name} set single_user with rollback immediate", SingleUser},
    {"alter database {name} set single_user with rollback immediate "
     "restore database {name} from {...} with {...}",
     Restore, RestoreOptionsParse},
    {"alter database {name} set multi_user", MultiUser},
    {"drop database {name}", Drop},
    {"create database {name} on primary ( name = {text}, filename = {text} {...} ) "
     "log on ( name = {text}, filename = {text} {...} )",
     Create},
    {"alter database {name} collate {name}", Collate},
    {"restore filelistonly from disk = {text}", FileListOnly},
    {"create database {name} on ( filename = {text} ) for attach", Attach},
    {"alter database {name} set recovery {simple|full|bulk_logged}", Recovery},
    {"dbcc shrinkfile ( 2, truncateonly )", ShrinkLog},
    {"create login {name} from windows", CreateLogin},
    {"{exec|execute|} master . {dbo|} . sp_addsrvrolemember {text}, {text}", AddServerRole},
    {"{exec|execute|} sp_grantdbaccess {text}", GrantDbAccess},
    {"{exec|execute|} sp_addrolemember {text}, {text}", AddRoleMember},
    {"create user {name} for login {name}", CreateUser},
    {"create schema {name} authorization {name}", CreateSchema},
    {"alter user {name} with default_schema = {name} grant select on [Object Tracking] to {name}",
     AlterUserAndGrant},
    {"grant connect to {name}", GrantConnect},
    {"select databaseversionno from [$ndo$dbproperty]", Version},
    {"select d . state_desc, d . recovery_model_desc, f . type_desc, f . physical_name from sys . databases d "
     "left join sys . master_files f "
     "on f . database_id = d . database_id where d . name = {text}",
     DatabaseStateAndFiles},
    {"select top (1) [Service Name] from {name}.[dbo].[Server Instance] "
     "where upper([Server Computer Name]) like {text}",
     ServerInstanceOf},
    {"select {[Windows Security ID]|[User Security ID]} from {name}.[dbo].[User] where [Windows Security ID] = {text}",
     SelectUser},
    {"select count(*) as [Users] from {name}.[dbo].{name} where {name} = {text}", CountRowsWhere},
    {"select count(*) as [Users] from {name}.[dbo].{name}", CountAllRows},
    {"insert into {name} ( {...} ) values ( {...} )", Insert, InsertParses},
    {"if not exists ( select 1 from {name} where [User Security ID] = {text} and [Role ID] = 'SUPER' "
     "and [Company Name] = '' ) insert into {name} ( {...} ) values ( {...} )",
     InsertSuperIfMissing, InsertSuperParses},
    {"delete {...}", DeleteRows, DeletesParse},
};

}  // namespace

bool AnswerDatabaseBatch(SqlSession& s, const std::vector<SqlToken>& tokens, size_t& reached) {
  return AnswerFromRules(s, tokens, kDbRules, reached);
}

}  // namespace sim
