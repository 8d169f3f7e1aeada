// The databases of a server, and where it keeps its files.
#pragma once

#include <string>
#include <vector>

#include "sql/batch.h"

namespace ferrule {

struct TargetFolders {
  std::string data;
  std::string log;  // "" means the data folder
};

// The user databases the login may access, ordered by name.
std::vector<std::string> ListDatabases(Host& host, const SqlTarget& target);
// The server's default data and log folders.
TargetFolders DefaultDataAndLogPaths(Host& host, const SqlTarget& target);
// SQL Server's installation root.
std::string SqlRootPath(Host& host, const SqlTarget& target);

// sqlcmd's output holds a server's answer (a result set, or the count of an
// empty one): the server was reached and the query ran.
bool SqlAnswered(const std::vector<std::string>& output);
// The numbers of the server's errors in an output, in order.
std::vector<int> SqlErrorNumbers(const std::vector<std::string>& output);
// SQL Server's "Invalid object name": a table the query names is not there.
inline constexpr int kSqlInvalidObjectName = 208;
// What sqlcmd said instead of an answer, its lines joined by blanks.
std::string SqlErrorText(const std::vector<std::string>& output);

// "" when the server answers a query; else why not (no server selected, or
// the tool's own error).
std::string SqlServerProblem(Host& host, const SqlTarget& target);

// A database as the server lists it: its state and its files.
struct DatabaseFile {
  std::string type;  // ROWS, LOG, ...
  std::string path;
};
struct DatabaseOnServer {
  bool answered = false;  // the server was reached
  std::string error;      // what sqlcmd said when it was not
  bool exists = false;
  std::string state;  // ONLINE, RESTORING, ...
  std::string recovery;  // SIMPLE, FULL, BULK_LOGGED
  std::vector<DatabaseFile> files;
};
std::string DatabaseStateQuery(const std::string& database);
DatabaseOnServer ReadDatabaseOnServer(Host& host, const SqlTarget& target, const std::string& database);

}  // namespace ferrule
