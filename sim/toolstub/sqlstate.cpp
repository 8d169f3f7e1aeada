#include "sqlstate.h"

#include <cstdlib>

#include "machine.h"
#include "producttables.h"
#include "profile.h"
#include "sqllogin.h"
#include "text.h"

namespace sim {

// ------------------------------------------------------------------ model

const DbUser* Database::FindUserOfLogin(const std::string& login) const {
  for (const DbUser& user : users)
    if (!user.login.empty() && SameText(user.login, login)) return &user;
  return nullptr;
}

DbTable* Database::FindTable(const std::string& table) {
  for (DbTable& t : tables)
    if (SameText(t.name, table)) return &t;
  return nullptr;
}

void Database::TakeProductTables(const std::string& databaseVersion) {
  version = databaseVersion;
  tables = databaseVersion.empty() ? std::vector<DbTable>{} : ProductTables(std::atol(databaseVersion.c_str()));
}

const Login* Server::FindLogin(const std::string& login) const {
  for (const Login& l : logins)
    if (SameText(l.name, login)) return &l;
  return nullptr;
}

Database* Server::FindDatabase(const std::string& database) {
  for (Database& db : databases)
    if (SameText(db.name, database)) return &db;
  return nullptr;
}

bool Server::IsMember(const std::string& role, const std::string& login) const {
  for (const RoleMember& m : serverRoles)
    if (SameText(m.role, role) && SameText(m.member, login)) return true;
  return false;
}

std::string Server::ServiceName() const {
  size_t slash = name.find('\\');
  if (remote) return slash == std::string::npos ? "MSSQLSERVER" : Upper(name.substr(slash + 1));
  return Upper(name);
}

std::string Server::WindowsService() const {
  std::string instance = ServiceName();
  return instance == "MSSQLSERVER" ? instance : "MSSQL$" + instance;
}

Server* SqlState::FindLocal(const std::string& instance) {
  for (Server& s : servers)
    if (!s.remote && SameText(s.name, instance)) return &s;
  return nullptr;
}

Server* SqlState::FindRemote(const std::string& networkName) {
  for (Server& s : servers)
    if (s.remote && SameText(s.name, networkName)) return &s;
  return nullptr;
}

bool IsSystemDatabase(const std::string& name) {
  for (const char* system : {"master", "tempdb", "model", "msdb"})
    if (SameText(name, system)) return true;
  return false;
}

namespace {

bool IsThisComputer(const std::string& host) {
  for (const char* alias : {".", "localhost", "(local)", "127.0.0.1"})
    if (SameText(host, alias)) return true;
  return SameText(host, ComputerName()) || SameText(host, Env("COMPUTERNAME").value_or(""));
}

}  // namespace

Server* FindSqlServer(SqlState& state, std::string name, std::string* serverName) {
  name = Trim(name.substr(0, name.find(',')));
  if (name.empty()) name = ".";
  const size_t slash = name.find('\\');
  const std::string host = name.substr(0, slash);
  if (IsThisComputer(host)) {
    const std::string instance = slash == std::string::npos ? "MSSQLSERVER" : name.substr(slash + 1);
    if (serverName) {
      *serverName = Upper(ComputerName());
      if (!SameText(instance, "MSSQLSERVER")) serverName->append("\\").append(Upper(instance));
    }
    return state.FindLocal(instance);
  }
  Server* server = state.FindRemote(name);
  if (serverName) *serverName = server ? server->name : name;
  return server;
}

bool SqlServerAnswers(const Server& server) {
  return server.remote ? server.reachable : IsServiceRunning(server.WindowsService());
}

std::string StatePath() {
  auto path = Env("FERRULE_SIM_STATE");
  return path && !path->empty() ? *path : "C:\\ferrule-sim\\sqlstate.txt";
}

// ------------------------------------------------------------------- file
//
// One fact a line: a keyword, a blank, then fields separated by " | ".
// Indentation is for the reader only. "server" opens a server, "database" a
// database of that server; file, user and dbrole lines belong to the last
// database opened. Lines starting with # are comments.

namespace {

constexpr const char* kHeader =
    "# State of the simulated SQL Server machine (sim/toolstub). One fact a line:\n"
    "# a keyword, then fields separated by \" | \". Indentation is for reading only.\n"
    "#\n"
    "# server NAME | local|remote    a local instance by instance name, or a server elsewhere by network name\n"
    "#   reachable yes|no            servers elsewhere only; local instances are reachable while their service runs\n"
    "#   root PATH                   SQLPath of the instance's Setup key\n"
    "#   datapath PATH\\              default folder of new data files\n"
    "#   logpath PATH\\               default folder of new log files\n"
    "#   login windows | DOMAIN\\USER\n"
    "#   login group | DOMAIN\\GROUP      a Windows group: its members get in through it\n"
    "#   login sql | NAME | PASSWORD\n"
    "#   serverrole ROLE | LOGIN\n"
    "#   database NAME | ONLINE|OFFLINE|RESTORING\n"
    "#     file ROWS|LOG | LOGICAL NAME | PHYSICAL PATH [| SIZE IN 8 KB PAGES]\n"
    "#     user NAME | LOGIN          (LOGIN empty for a user without login)\n"
    "#     dbrole ROLE | USER\n"
    "#     recovery SIMPLE|BULK_LOGGED   (FULL when not given)\n"
    "#     version N                  the product's $ndo$dbproperty and its databaseversionno\n"
    "#     table NAME | COLUMN | ...  a table of the product and its columns\n"
    "#     row TABLE | COLUMN=VALUE | ...   a row of a product table (a column left out is NULL)\n"
    "#     licence LICENSEE | SERIAL | EXPIRES   the licence the database holds\n";

std::vector<std::string> Fields(const std::string& rest) {
  std::vector<std::string> fields;
  for (const std::string& f : Split(rest, "|")) fields.push_back(Trim(f));
  return fields;
}

std::string Join(std::initializer_list<std::string> fields) {
  std::string line;
  for (const std::string& f : fields) line += (line.empty() ? "" : " | ") + f;
  return line;
}

}  // namespace

bool ParseState(const std::string& text, SqlState& state, std::string& error) {
  state = SqlState{};
  Server* server = nullptr;
  Database* database = nullptr;
  int number = 0;
  for (std::string line : Split(text, "\n")) {
    ++number;
    line = Trim(line);
    if (line.empty() || line[0] == '#') continue;
    size_t blank = line.find_first_of(" \t");
    std::string keyword = Lower(line.substr(0, blank));
    std::vector<std::string> f = Fields(blank == std::string::npos ? "" : line.substr(blank + 1));
    auto fail = [&](const std::string& why) {
      error = "line " + std::to_string(number) + ": " + why + ": " + line;
      return false;
    };
    auto need = [&](size_t count) { return f.size() >= count && !f[0].empty(); };

    if (keyword == "server") {
      if (!need(1)) return fail("a server needs a name");
      Server s;
      s.name = f[0];
      std::string where = f.size() > 1 ? Lower(f[1]) : "local";
      if (where != "local" && where != "remote") return fail("a server is local or remote");
      s.remote = where == "remote";
      state.servers.push_back(s);
      server = &state.servers.back();
      database = nullptr;
      continue;
    }
    if (!server) return fail("no server line before");
    if (keyword == "reachable") {
      server->reachable = !f.empty() && Lower(f[0]) == "yes";
    } else if (keyword == "root") {
      server->root = f[0];
    } else if (keyword == "datapath") {
      server->dataPath = f[0];
    } else if (keyword == "logpath") {
      server->logPath = f[0];
    } else if (keyword == "login") {
      if (!need(2)) return fail("a login needs a kind and a name");
      Login l{Lower(f[0]), f[1], f.size() > 2 ? f[2] : ""};
      if (l.kind != "windows" && l.kind != "group" && l.kind != "sql") return fail("a login is windows, group or sql");
      server->logins.push_back(l);
    } else if (keyword == "serverrole") {
      if (!need(2)) return fail("a role member needs a role and a login");
      server->serverRoles.push_back({f[0], f[1]});
    } else if (keyword == "database") {
      if (!need(1)) return fail("a database needs a name");
      Database db;
      db.name = f[0];
      if (f.size() > 1 && !f[1].empty()) db.state = Upper(f[1]);
      server->databases.push_back(db);
      database = &server->databases.back();
    } else if (keyword == "recovery" || keyword == "version" || keyword == "row" || keyword == "table" ||
               keyword == "licence") {
      if (!database) return fail("no database line before");
      if (!need(1)) return fail(keyword + " needs a value");
      if (keyword == "recovery") {
        database->recovery = Upper(f[0]);
      } else if (keyword == "version") {
        database->version = f[0];
      } else if (keyword == "table") {
        if (database->FindTable(f[0])) return fail("the table is there already");
        database->tables.push_back({f[0], std::vector<std::string>(f.begin() + 1, f.end())});
      } else if (keyword == "licence") {
        if (f.size() != 3) return fail("a licence is LICENSEE | SERIAL | EXPIRES");
        database->licence = Licence{f[0], f[1], f[2]};
      } else {
        if (!database->FindTable(f[0])) return fail("a row of a table the database does not have");
        database->rows.push_back(f);
      }
    } else if (keyword == "file" || keyword == "user" || keyword == "dbrole") {
      if (!database) return fail("no database line before");
      if (keyword == "file") {
        if (!need(3)) return fail("a file needs a type, a logical name and a path");
        long pages = 0;
        if (f.size() > 3 && !(pages = std::atol(f[3].c_str())))
          return fail("a file's size is a number of 8 KB pages");
        database->files.push_back({Upper(f[0]), f[1], f[2], pages});
      } else if (keyword == "user") {
        if (!need(1)) return fail("a user needs a name");
        database->users.push_back({f[0], f.size() > 1 ? f[1] : ""});
      } else {
        if (!need(2)) return fail("a role member needs a role and a user");
        database->roles.push_back({f[0], f[1]});
      }
    } else {
      return fail("unknown keyword " + keyword);
    }
  }
  return true;
}

std::string FormatState(const SqlState& state) {
  std::string out = kHeader;
  for (const Server& s : state.servers) {
    out += "\nserver " + Join({s.name, s.remote ? "remote" : "local"}) + "\n";
    if (s.remote) out += std::string("  reachable ") + (s.reachable ? "yes" : "no") + "\n";
    out += "  root " + s.root + "\n";
    out += "  datapath " + s.dataPath + "\n";
    out += "  logpath " + s.logPath + "\n";
    for (const Login& l : s.logins)
      out += "  login " + (l.kind == "sql" ? Join({l.kind, l.name, l.password}) : Join({l.kind, l.name})) + "\n";
    for (const RoleMember& m : s.serverRoles) out += "  serverrole " + Join({m.role, m.member}) + "\n";
    for (const Database& db : s.databases) {
      out += "  database " + Join({db.name, db.state}) + "\n";
      for (const DbFile& f : db.files)
        out += "    file " +
               (f.pages ? Join({f.type, f.logical, f.physical, std::to_string(f.pages)}) : Join({f.type, f.logical, f.physical})) +
               "\n";
      for (const DbUser& u : db.users) out += "    user " + Join({u.name, u.login}) + "\n";
      for (const RoleMember& m : db.roles) out += "    dbrole " + Join({m.role, m.member}) + "\n";
      if (db.recovery != "FULL") out += "    recovery " + db.recovery + "\n";
      if (!db.version.empty()) out += "    version " + db.version + "\n";
      if (db.licence) out += "    licence " + Join({db.licence->licensee, db.licence->serial, db.licence->expires}) + "\n";
      for (const DbTable& t : db.tables) {
        std::string line = t.name;
        for (const std::string& column : t.columns) line += " | " + column;
        out += "    table " + line + "\n";
      }
      for (const auto& row : db.rows) {
        std::string line;
        for (const std::string& cell : row) line += (line.empty() ? "" : " | ") + cell;
        out += "    row " + line + "\n";
      }
    }
  }
  return out;
}

bool LoadState(const std::string& path, SqlState& state, std::string& error) {
  auto bytes = ReadBytes(path);
  if (!bytes) {
    error = "cannot read " + path;
    return false;
  }
  std::string text = bytes->substr(0, 3) == "\xEF\xBB\xBF" ? bytes->substr(3) : *bytes;
  if (!ParseState(text, state, error)) {
    error = path + " " + error;
    return false;
  }
  if (Profile().sysadminThroughGroup) ApplySysadminGroup(state, WindowsLogin());
  return true;
}

// Line feeds alone: the file is read and edited on the Linux side as often
// as inside the machine.
bool SaveState(const std::string& path, const SqlState& state) {
  return WriteFileAtomically(path, FormatState(state));
}

}  // namespace sim
