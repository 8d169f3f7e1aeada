// What the database commands leave on the server, read back after they ran.
#pragma once

#include <string>
#include <vector>

#include "sql/batch.h"
#include "sysaccess/result.h"

namespace ferrule {

// The database is online on the server, with the files it has there, among
// them each of restoredFiles: a database without them is the empty one the
// restore was to replace.
CheckResult CheckDatabaseOnline(Host& host, const SqlTarget& target, const std::string& database,
                                const std::vector<std::string>& restoredFiles = {});
// The database uses simple recovery.
CheckResult CheckSimpleRecovery(Host& host, const SqlTarget& target, const std::string& database);
// The server no longer lists the database.
CheckResult CheckDatabaseGone(Host& host, const SqlTarget& target, const std::string& database);

}  // namespace ferrule
