// What the simulated SQL Server installations hold: instances on this
// machine and servers elsewhere, with their logins, server role members and
// databases (files, users, database role members).
//
// Kept in a text file that one can read and edit by hand (see FormatState).
// Every sqlcmd call loads it, answers its batches from it, and writes it back
// when a batch changed it.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace sim {

struct DbFile {
  std::string type;      // ROWS (data) or LOG, as sys.master_files.type_desc
  std::string logical;   // logical file name
  std::string physical;  // full path
  // Its size in 8 KB pages (sys.master_files.size); 0: the size of model's
  // file of its kind, 8 MB, which a new database's files take.
  long pages = 0;
  long Pages() const { return pages > 0 ? pages : 1024; }
};

struct DbUser {
  std::string name;
  std::string login;  // the server login it maps to; empty for a user without login
};

struct RoleMember {
  std::string role;
  std::string member;  // a login for server roles, a user for database roles
};

// A table of the product in a database: its name and its columns, in order.
struct DbTable {
  std::string name;
  std::vector<std::string> columns;
};

// The licence a product database holds (what Import-NAVServerLicense put
// into it, or the demo licence it came with).
struct Licence {
  std::string licensee;
  std::string serial;
  std::string expires;  // yyyy-mm-dd; empty: it does not expire
};

struct Database {
  std::string name;
  std::string state = "ONLINE";  // ONLINE, OFFLINE, RESTORING (sys.databases state_desc)
  std::vector<DbFile> files;
  std::vector<DbUser> users;
  std::vector<RoleMember> roles;
  std::string recovery = "FULL";  // SIMPLE, FULL, BULK_LOGGED
  // databaseversionno, the one row of the product's $ndo$dbproperty;
  // empty: the database has no such table.
  std::string version;
  std::vector<DbTable> tables;  // the product's other tables
  std::optional<Licence> licence;
  // Rows of the product's tables: the table name, then "column=value" cells
  // (a column without a cell holds NULL).
  std::vector<std::vector<std::string>> rows;

  const DbUser* FindUserOfLogin(const std::string& login) const;
  DbTable* FindTable(const std::string& name);
  // Gives the database the product's tables of that databaseversionno.
  void TakeProductTables(const std::string& databaseVersion);
};

struct Login {
  std::string kind;  // windows (an account), group (a Windows group) or sql
  std::string name;
  std::string password;  // sql logins only
};

struct Server {
  // A local instance by its instance name (MSSQLSERVER, SQLEXPRESS); a
  // server elsewhere by its network name (OTHERSQL, HOST\INSTANCE).
  std::string name;
  bool remote = false;
  bool reachable = true;  // servers elsewhere; a local instance is reachable while its service runs
  std::string root;       // the SQLPath of its Setup key
  std::string dataPath;   // default folder of new data files, with the final backslash
  std::string logPath;    // default folder of new log files, with the final backslash
  std::vector<Login> logins;
  std::vector<RoleMember> serverRoles;
  std::vector<Database> databases;

  const Login* FindLogin(const std::string& name) const;
  Database* FindDatabase(const std::string& name);
  // A direct member: the login itself, not a group it belongs to (sqllogin.h).
  bool IsMember(const std::string& role, const std::string& login) const;
  // What @@ServiceName answers: the instance name, MSSQLSERVER for a default instance.
  std::string ServiceName() const;
  // The Windows service of a local instance: MSSQLSERVER or MSSQL$NAME.
  std::string WindowsService() const;
};

struct SqlState {
  std::vector<Server> servers;

  Server* FindLocal(const std::string& instance);
  Server* FindRemote(const std::string& networkName);
};

// The state file: FERRULE_SIM_STATE, else C:\ferrule-sim\sqlstate.txt.
std::string StatePath();

// Parses the text of a state file; false with a message naming the line
// when the text is not one.
bool ParseState(const std::string& text, SqlState& state, std::string& error);
std::string FormatState(const SqlState& state);

// The state as the machine's profile has it: with "sysadmin group" the
// Windows account's own logins give way to the administrators' group
// (ApplySysadminGroup).
bool LoadState(const std::string& path, SqlState& state, std::string& error);
bool SaveState(const std::string& path, const SqlState& state);

// master, tempdb, model and msdb exist on every server and are not kept in
// the state.
bool IsSystemDatabase(const std::string& name);

// The server of the state a server name means: this machine (its name,
// localhost, ., (local)) with \INSTANCE, the default instance without one; a
// server elsewhere by its network name. Nothing when the state has none.
// serverName: as @@SERVERNAME gives it.
Server* FindSqlServer(SqlState& state, std::string name, std::string* serverName = nullptr);

// Whether the server answers now: a local instance while its service runs,
// a server elsewhere while the state says it is reachable.
bool SqlServerAnswers(const Server& server);

}  // namespace sim
