#include "sqlsources.h"

#include "producttables.h"
#include "text.h"

namespace sim {

namespace {

const char* const kSystemDatabases[] = {"master", "tempdb", "model", "msdb"};

// The fixed server roles with their principal_id.
struct FixedRole {
  const char* name;
  int id;
};
constexpr FixedRole kFixedRoles[] = {{"public", 2},       {"sysadmin", 3},   {"securityadmin", 4},
                                     {"serveradmin", 5},  {"setupadmin", 6}, {"processadmin", 7},
                                     {"diskadmin", 8},    {"dbcreator", 9},  {"bulkadmin", 10}};
// When SQL Server's setup made the roles and, for the logins, the instance.
const char kRolesCreated[] = "2003-04-08 09:10:42.287";
const char kLoginsCreated[] = "2019-09-24 14:21:10.517";

// sa is principal 1; every other login follows from 256 on, in order.
int LoginId(const Server& server, size_t index) {
  return SameText(server.logins[index].name, "sa") ? 1 : 256 + static_cast<int>(index);
}

int RoleId(const std::string& role) {
  for (const FixedRole& r : kFixedRoles)
    if (SameText(r.name, role)) return r.id;
  return 0;
}

Cell Number(long value) { return std::to_string(value); }

void Databases(const Server& server, SqlTableRead& read) {
  read.columns = {SysnameColumn("name"), IntColumn("database_id"), NVarCharColumn("state_desc", 60),
                  NVarCharColumn("recovery_model_desc", 60)};
  int id = 0;
  for (const char* name : kSystemDatabases)
    read.rows.push_back({std::string(name), Number(++id), std::string("ONLINE"),
                         std::string(SameText(name, "model") ? "FULL" : "SIMPLE")});
  for (const Database& db : server.databases)
    read.rows.push_back({db.name, Number(++id), db.state, db.recovery});
}

void SysDatabases(const Server& server, SqlTableRead& read) {
  read.columns = {SysnameColumn("name"), Column{"dbid", 6, true}};
  int id = 0;
  for (const char* name : kSystemDatabases) read.rows.push_back({std::string(name), Number(++id)});
  for (const Database& db : server.databases) read.rows.push_back({db.name, Number(++id)});
}

// The files of the server's databases (those of the system databases are
// not kept).
void MasterFiles(const Server& server, SqlTableRead& read) {
  read.columns = {IntColumn("database_id"), IntColumn("file_id"), Column{"type", 3, true},
                  NVarCharColumn("type_desc", 60), SysnameColumn("name"), NVarCharColumn("physical_name", 260),
                  IntColumn("size")};
  int id = 4;
  for (const Database& db : server.databases) {
    ++id;
    int file = 0;
    for (const DbFile& f : db.files)
      read.rows.push_back({Number(id), Number(++file), Number(SameText(f.type, "LOG") ? 1 : 0), f.type, f.logical,
                           f.physical, Number(f.Pages())});
  }
}

void ServerPrincipals(const Server& server, SqlTableRead& read) {
  read.columns = {SysnameColumn("name"),         IntColumn("principal_id"),    NVarCharColumn("type", 1),
                  NVarCharColumn("type_desc", 60), BitColumn("is_disabled"),   DateTimeColumn("create_date"),
                  DateTimeColumn("modify_date"), SysnameColumn("default_database_name")};
  for (size_t i = 0; i < server.logins.size(); ++i) {
    const Login& l = server.logins[i];
    const bool sql = l.kind == "sql", group = l.kind == "group";
    read.rows.push_back({l.name, Number(LoginId(server, i)), std::string(sql ? "S" : group ? "G" : "U"),
                         std::string(sql ? "SQL_LOGIN" : group ? "WINDOWS_GROUP" : "WINDOWS_LOGIN"), std::string("0"),
                         std::string(kLoginsCreated), std::string(kLoginsCreated), std::string("master")});
  }
  for (const FixedRole& r : kFixedRoles)
    read.rows.push_back({std::string(r.name), Number(r.id), std::string("R"), std::string("SERVER_ROLE"),
                         std::string("0"), std::string(kRolesCreated), std::string(kRolesCreated), std::nullopt});
}

void ServerRoleMembers(const Server& server, SqlTableRead& read) {
  read.columns = {IntColumn("role_principal_id"), IntColumn("member_principal_id")};
  for (const RoleMember& m : server.serverRoles) {
    for (size_t i = 0; i < server.logins.size(); ++i)
      if (SameText(server.logins[i].name, m.member) && RoleId(m.role) != 0)
        read.rows.push_back({Number(RoleId(m.role)), Number(LoginId(server, i))});
  }
}

void ExtendedProcedures(const SqlSession& s, SqlTableRead& read) {
  read.columns = {SysnameColumn("name"), NVarCharColumn("dll_name", 498)};
  for (const auto& [name, library] : RegisteredProcedures(s)) read.rows.push_back({name, library});
}

// The server's sessions: this one alone.
void SysProcesses(SqlSession& s, SqlTableRead& read) {
  read.columns = {Column{"spid", 6, true}, Column{"dbid", 6, true}, NVarCharColumn("loginame", 128)};
  read.rows.push_back({std::string("52"), Number(DatabaseId(s.server, s.database)), s.login});
}

bool NoObject(const SqlName& name, SqlFault& fault) {
  fault = {208, 16, 1, "Invalid object name '" + name.written + "'."};
  return false;
}

bool ProductTable(SqlSession& s, const SqlName& name, const std::string& databaseName, const std::string& table,
                  SqlTableRead& read, SqlFault& fault) {
  Database* db = s.server.FindDatabase(databaseName);
  if (!db) return NoObject(name, fault);
  if (!SameText(db->state, "ONLINE")) {
    fault = {942, 14, 4, "Database '" + db->name + "' cannot be opened because it is " + Lower(db->state) + "."};
    return false;
  }
  if (!s.HasDbAccess(*db)) {
    fault = {916, 14, 1, "The server principal \"" + s.login + "\" is not able to access the database \"" + db->name +
                             "\" under the current security context."};
    return false;
  }
  if (SameText(table, "$ndo$dbproperty")) {
    if (db->version.empty()) return NoObject(name, fault);
    read.columns = {ProductColumn("databaseversionno")};
    read.rows.push_back({db->version});
    return true;
  }
  const DbTable* t = db->FindTable(table);
  if (!t) return NoObject(name, fault);
  read.database = db;
  read.table = t->name;
  for (const std::string& column : t->columns) read.columns.push_back(ProductColumn(column));
  for (size_t k = 0; k < db->rows.size(); ++k) {
    const std::vector<std::string>& row = db->rows[k];
    if (row.empty() || !SameText(row[0], t->name)) continue;
    std::vector<Cell> cells;
    for (const std::string& column : t->columns) {
      Cell cell;
      for (size_t c = 1; c < row.size(); ++c) {
        const size_t eq = row[c].find('=');
        if (eq != std::string::npos && SameText(row[c].substr(0, eq), column)) cell = row[c].substr(eq + 1);
      }
      cells.push_back(cell);
    }
    read.rows.push_back(std::move(cells));
    read.rowAt.push_back(k);
  }
  return true;
}

}  // namespace

bool IsServerRole(const Server& server, const std::string& name) {
  if (RoleId(name) != 0) return true;
  for (const RoleMember& m : server.serverRoles)
    if (SameText(m.role, name)) return true;
  return false;
}

int DatabaseId(const Server& server, const std::string& name) {
  int id = 0;
  for (const char* system : kSystemDatabases) {
    ++id;
    if (SameText(system, name)) return id;
  }
  for (const Database& db : server.databases) {
    ++id;
    if (SameText(db.name, name)) return id;
  }
  return 0;
}

std::string DatabaseNameOf(const Server& server, int id) {
  if (id >= 1 && id <= 4) return kSystemDatabases[id - 1];
  if (id > 4 && static_cast<size_t>(id - 5) < server.databases.size()) return server.databases[id - 5].name;
  return "";
}

bool ReadTable(SqlSession& s, const SqlName& name, SqlTableRead& read, SqlFault& fault) {
  read = SqlTableRead{};
  const std::vector<std::string>& p = name.parts;
  if (p.size() == 4 && !p[0].empty()) {
    fault = {7202, 11, 2, "Could not find server '" + p[0] + "' in sys.servers. Verify that the correct server name "
                          "was specified. If necessary, execute the stored procedure sp_addlinkedserver to add the "
                          "server to sys.servers."};
    return false;
  }
  const std::string object = Lower(p.back());
  const std::string schema = p.size() >= 2 ? Lower(p[p.size() - 2]) : "";
  const std::string database = p.size() >= 3 ? p[p.size() - 3] : "";
  if (!database.empty() && !IsSystemDatabase(database) && !s.server.FindDatabase(database)) return NoObject(name, fault);
  const std::string in = database.empty() ? s.database : database;
  const bool master = SameText(in, "master");

  // The catalog views of the server, seen from every database; the old
  // compatibility views through dbo as well.
  const bool sys = schema == "sys";
  const bool compatibility = sys || schema == "dbo" || schema.empty();
  if (sys && object == "databases") return Databases(s.server, read), true;
  if (sys && object == "master_files") return MasterFiles(s.server, read), true;
  if (sys && object == "server_principals") return ServerPrincipals(s.server, read), true;
  if (sys && object == "server_role_members") return ServerRoleMembers(s.server, read), true;
  if (sys && object == "extended_procedures") {
    read.columns = {SysnameColumn("name"), NVarCharColumn("dll_name", 498)};
    if (master) ExtendedProcedures(s, read);
    return true;
  }
  if (compatibility && object == "sysdatabases") return SysDatabases(s.server, read), true;
  if (compatibility && object == "sysprocesses") return SysProcesses(s, read), true;
  if (sys || IsSystemDatabase(in) || (!schema.empty() && schema != "dbo")) return NoObject(name, fault);
  return ProductTable(s, name, in, p.back(), read, fault);
}

}  // namespace sim
