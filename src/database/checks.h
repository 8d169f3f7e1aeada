// What the database commands leave on the server, read back after they ran.
#pragma once

#include <string>
#include <vector>

#include "sql/batch.h"
#include "sql/databasename.h"
#include "sysaccess/result.h"

namespace ferrule {

// The database is online on the server, with the files it has there, among
// them each of restoredFiles: a database without them is the empty one the
// restore was to replace.
CheckResult CheckDatabaseOnline(Host& host, const SqlTarget& target, const std::string& database,
                                const std::vector<std::string>& restoredFiles = {});
// The database holds the product's tables: its $ndo$dbproperty names a version.
CheckResult CheckProductTables(Host& host, const SqlTarget& target, const DatabaseName& database);
// The database uses simple recovery.
CheckResult CheckSimpleRecovery(Host& host, const SqlTarget& target, const std::string& database);
// The server no longer lists the database.
CheckResult CheckDatabaseGone(Host& host, const SqlTarget& target, const std::string& database);

// The account is a system administrator of the server, and the database's
// user table holds its SID: the table is "Windows Login" before release 7,
// "User" from it on, "" when the command wrote to none.
CheckResult CheckWindowsUser(Host& host, const SqlTarget& target, const DatabaseName& database,
                             const std::string& account, const std::string& sid, const std::string& userTable);
// The database's user table holds no user.
CheckResult CheckNoUsers(Host& host, const SqlTarget& target, const DatabaseName& database,
                         const std::string& userTable);
// Both procedures are registered on the server with the library, which is there.
CheckResult CheckExtendedProcedures(Host& host, const SqlTarget& target, const std::string& library);

}  // namespace ferrule
