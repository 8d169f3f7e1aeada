// The batches of the database commands whose grammar the statement reader
// leaves to rules: databases created with their files, restored from
// simulated backups and attached from data files (their files written and
// removed on disk), logins, users and roles, recovery model.
//
// A simulated backup is a text file:
//   ferrule-sim backup | PART of PARTS
//   version N                       (databaseversionno of the database in it)
//   file ROWS|LOG | LOGICAL NAME | PHYSICAL PATH
//   licence LICENSEE | SERIAL | EXPIRES        (the licence the database holds)
//   row TABLE | COLUMN=VALUE | ...             (a row of one of its product tables)
// A simulated database file starts with "ferrule-sim database file" and may
// carry the same version, licence and row lines. The restored or attached
// database holds the product's tables of that version (producttables.h),
// with those rows and that licence.

#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <vector>

#include "machine.h"
#include "productdata.h"
#include "profile.h"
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

Database* Current(SqlSession& s) { return s.server.FindDatabase(s.database); }

// A data file holds the database's product content as it was when written.
std::string DatabaseFileText(const Database& db, const std::string& logical) {
  return "ferrule-sim database file | " + db.name + " | " + logical + "\r\n" + ProductContentLines(db);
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

void RemoveDatabase(SqlSession& s, const std::string& name) { RemoveDatabaseAndFiles(s, name); }

// ------------------------------------------------------------- databases

void GrantViewServerState(SqlSession&, const Groups&) {}
void Collate(SqlSession& s, const Groups& g) { MissingDatabase(s, g[1], true); }
void SingleUser(SqlSession& s, const Groups& g) { MissingDatabase(s, g[1], true); }
void MultiUser(SqlSession& s, const Groups& g) { MissingDatabase(s, g[1], true); }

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
  for (const DbFile& f : db.files) WriteFileAtomically(f.physical, DatabaseFileText(db, f.logical));
  s.server.databases.push_back(db);
  s.changed = true;
}

struct BackupPart {
  int part = 0, parts = 0;
  ProductContent content;
  std::vector<DbFile> files;
};

std::optional<BackupPart> ReadBackup(const std::string& path) {
  auto bytes = ReadBytes(path);
  if (!bytes) return std::nullopt;
  BackupPart b;
  b.content = ReadProductContent(*bytes);
  for (std::string line : Split(*bytes, "\n")) {
    line = Trim(line.substr(0, line.find('\r')));
    std::vector<std::string> f;
    for (const std::string& field : Split(line, "|")) f.push_back(Trim(field));
    if (StartsWithText(line, "ferrule-sim backup") && f.size() > 1) {
      auto of = Split(f[1], " of ");
      if (of.size() == 2) b.part = std::atoi(of[0].c_str()), b.parts = std::atoi(of[1].c_str());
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
  s.out.Table(result, !s.nocount);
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

// With STATS, SQL Server reports each share of the restore as it goes. A
// scenario that wants to look at the program midway names a file in
// FERRULE_SIM_HOLD_RESTORE: while that file exists, the restore waits
// after half of it (five minutes at most), before it changes anything.
void ReportRestoreProgress(SqlSession& s, int stats) {
  if (stats <= 0 || stats > 100) return;
  bool held = false;
  for (int percent = stats; percent <= 100; percent += stats) {
    s.out.Line(ServerMessageText(0, std::to_string(percent) + " percent processed."));
    s.out.Flush();
    const auto hold = Env("FERRULE_SIM_HOLD_RESTORE");
    if (!held && percent >= 50 && hold && !hold->empty()) {
      held = true;
      for (int i = 0; i < 3000 && FileExists(*hold); ++i) Sleep(100);
    }
  }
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
  int stats = 0;  // every how many percent the progress is reported; 0: not at all
  std::vector<SqlToken> item;
  auto take = [&]() {
    SqlMatch m;
    size_t reached = 0;
    if (MoveItem().Match(item, m, reached)) moves.push_back({m[1], m[2]});
    else if (item.size() == 1 && SameText(item[0].text, "replace")) replace = true;
    else if (!item.empty() && SameText(item[0].text, "stats"))
      stats = item.size() == 3 && item[1].text == "=" ? std::atoi(item[2].text.c_str()) : 10;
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
  GiveProductContent(db, first.content);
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
  ReportRestoreProgress(s, stats);
  RemoveDatabase(s, name);
  int pages = 0;
  for (const DbFile& f : db.files) {
    WriteFileAtomically(f.physical, DatabaseFileText(db, f.logical));
    const int filePages = SameText(f.type, "LOG") ? 2 : 20984;
    pages += filePages;
    s.out.Line(ServerMessageText(0, "Processed " + std::to_string(filePages) + " pages for database '" + name +
                                        "', file '" + f.logical + "' on file 1."));
  }
  s.out.Line(ServerMessageText(0, "RESTORE DATABASE successfully processed " + std::to_string(pages) +
                                      " pages in 0.412 seconds (397.914 MB/sec)."));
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
  GiveProductContent(db, ReadProductContent(*bytes));
  const std::string log = FolderPart(path) + name + "_log.ldf";
  db.files.push_back({"ROWS", name + "_Data", path});
  db.files.push_back({"LOG", name + "_Log", log});
  db.users.push_back({"dbo", s.login});
  WriteFileAtomically(log, "ferrule-sim database file | " + name + " | " + name + "_Log\r\n");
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
  s.out.Table(result, !s.nocount);
  s.out.Line("DBCC execution completed. If DBCC printed error messages, contact your system administrator.");
}

// -------------------------------------------------- logins, users, roles

bool LoginMissing(SqlSession& s, const std::string& login) {
  if (s.server.FindLogin(login)) return false;
  Error(s, 15007, 16, "'" + login + "' is not a valid login or you do not have permission.");
  return true;
}

// Windows knows its built-in accounts by the names of its own language
// only: a name of another language is no account (Msg 15401), as SQL
// Server finds when it asks Windows for the account's identifier.
bool UnknownWindowsAccount(SqlSession& s, const std::string& name) {
  if (!IsForeignAccountName(name)) return false;
  Error(s, 15401, 16, "Windows NT user or group '" + name + "' not found. Check the name again.");
  return true;
}

DbUser* FindUser(Database& db, const std::string& name) {
  for (DbUser& u : db.users)
    if (SameText(u.name, name)) return &u;
  return nullptr;
}

void CreateLogin(SqlSession& s, const Groups& g) {
  const std::string login = g[1];
  if (UnknownWindowsAccount(s, login)) return;
  if (s.server.FindLogin(login)) {
    Error(s, 15025, 16, "The server principal '" + login + "' already exists.");
    return;
  }
  // A built-in group (S-1-5-32-...) is a group login, as SQL Server learns
  // from Windows what the name stands for.
  const bool group = SidOfAccountName(login).rfind("S-1-5-32-", 0) == 0;
  s.server.logins.push_back({group ? "group" : "windows", login, ""});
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
  if (!db || UnknownWindowsAccount(s, login) || LoginMissing(s, login)) return;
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
  // A Windows account without a user of the database gets one, as
  // sp_addrolemember makes it for a Windows principal.
  if (!FindUser(*db, user) && user.find('\\') != std::string::npos) {
    if (UnknownWindowsAccount(s, user)) return;
    const Login* login = s.server.FindLogin(user);
    if (login && db->FindUserOfLogin(login->name)) {
      Error(s, 15063, 16, "The login already has an account under a different user name.");
      return;
    }
    db->users.push_back({user, login ? login->name : ""});
    s.changed = true;
  }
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
// The GRANT needs the product's Object Tracking table in the database.
void AlterUserAndGrant(SqlSession& s, const Groups& g) {
  if (UserMissing(s, g[1], "alter")) return;
  Database* db = Current(s);
  if (!db || !db->FindTable("Object Tracking"))
    Error(s, 15151, 16, "Cannot find the object 'Object Tracking', because it does not exist or you do not have "
                        "permission.");
}
void GrantConnect(SqlSession& s, const Groups& g) { UserMissing(s, g[1], "find"); }

const SqlRule kDbRules[] = {
    {"grant view server state to {public|[public]}", GrantViewServerState},
    {"alter database {name} set single_user with rollback immediate", SingleUser},
    {"alter database {name} set single_user with rollback immediate "
     "restore database {name} from {...} with {...}",
     Restore, RestoreOptionsParse},
    {"alter database {name} set multi_user", MultiUser},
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
};

}  // namespace

void RemoveDatabaseAndFiles(SqlSession& s, const std::string& name) {
  Database* db = s.server.FindDatabase(name);
  if (!db) return;
  for (const DbFile& f : db->files) DeleteTree(f.physical);
  std::erase_if(s.server.databases, [&](const Database& d) { return SameText(d.name, name); });
  s.changed = true;
}

bool AnswerDatabaseBatch(SqlSession& s, const std::vector<SqlToken>& tokens, size_t& reached) {
  return AnswerFromRules(s, tokens, kDbRules, reached);
}

}  // namespace sim
