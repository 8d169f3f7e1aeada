// The tables and views a query of the played server reads: the catalog
// views it answers from the state (sys.databases, sys.master_files,
// sys.server_principals, sys.server_role_members, sys.extended_procedures,
// sysdatabases, sysprocesses) and the product's tables of a database.
#pragma once

#include <string>
#include <vector>

#include "sqlcmd.h"
#include "sqlparse.h"

namespace sim {

// A message of the server that ends the statement; abort: it ends the
// batch as well (a name that does not resolve, an error of compilation).
struct SqlFault {
  int number = 0;
  int level = 16;
  int state = 1;
  std::string text;
  bool abort = true;
};

struct SqlTableRead {
  std::vector<Column> columns;
  std::vector<std::vector<Cell>> rows;
  Database* database = nullptr;  // a product table's database: its rows may be written
  std::string table;             // a product table's name, as the database has it
  std::vector<size_t> rowAt;     // each row's place among the database's rows
};

// What the name means to the session's login in its current database;
// false with the server's message when it names nothing the login may read.
bool ReadTable(SqlSession& s, const SqlName& name, SqlTableRead& read, SqlFault& fault);

// Whether the name is a server role: a fixed one, or one the server's
// members name.
bool IsServerRole(const Server& server, const std::string& name);

// database_id as sys.databases numbers them: master, tempdb, model and msdb
// 1 to 4, then the server's databases in order; 0 for none.
int DatabaseId(const Server& server, const std::string& name);
std::string DatabaseNameOf(const Server& server, int id);

}  // namespace sim
