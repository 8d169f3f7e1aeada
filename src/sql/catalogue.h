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

}  // namespace ferrule
