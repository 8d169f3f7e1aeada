// Whole-database operations: create empty, drop, simple recovery and shrink.
#pragma once

#include <string>

#include "shell/app.h"
#include "sql/databasename.h"

namespace ferrule {

// A target folder with one trailing backslash and no doubled backslashes.
std::string NormaliseTargetFolder(const std::string& folder);

// The batches, for the tests and for the commands that run them.
std::string CreateDatabaseBatch(const DatabaseName& database, const std::string& dataFolder,
                                const std::string& logFolder);
std::string DropDatabaseBatch(const DatabaseName& database);
std::string SimpleRecoveryBatch(const DatabaseName& database);

// Drops the database first, then creates it empty with fixed file sizes and
// collation. An empty log folder means the data folder.
void CreateDatabase(App& app, const DatabaseName& database, const std::string& dataFolder,
                    const std::string& logFolder);
// Kills the connections to the database, then drops it.
void DropDatabase(App& app, const DatabaseName& database);
// Simple recovery model, log file shrunk.
void SetSimpleRecoveryAndShrink(App& app, const DatabaseName& database);

// Databases tab: the buttons that need a selected database follow the selection.
void OnDatabaseSelected(App& app);
// "Set recovery to simple, shrink logfile".
void OnRecoverySimple(App& app);

// The database chosen in the Databases tab; "" when none.
std::string SelectedDatabase(App& app);

}  // namespace ferrule
