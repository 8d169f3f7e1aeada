// Whole-database operations: create empty, drop, simple recovery and shrink.
#pragma once

#include <string>

#include "product/request.h"
#include "sql/databasename.h"
#include "sysaccess/result.h"

namespace ferrule {

// The batches, for the tests and for the commands that run them.
std::string CreateDatabaseBatch(const DatabaseName& database, const std::string& dataFolder,
                                const std::string& logFolder);
std::string DropDatabaseBatch(const DatabaseName& database);
std::string SimpleRecoveryBatch(const DatabaseName& database);

// Drops the database first, then creates it empty with fixed file sizes and
// collation. An empty log folder means the data folder.
void CreateDatabase(Host& host, const SqlTarget& target, const DatabaseName& database, const std::string& dataFolder,
                    const std::string& logFolder);
// Kills the connections to the database, then drops it.
void DropDatabase(Host& host, const SqlTarget& target, const DatabaseName& database);
// Simple recovery model, log file shrunk.
void SetSimpleRecoveryAndShrink(Host& host, const SqlTarget& target, const DatabaseName& database);

// "Set recovery to simple, shrink logfile" on the database the request names.
CheckResult SetRecoveryToSimple(Host& host, const Request& request);

}  // namespace ferrule
