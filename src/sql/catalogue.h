// The databases of the selected server, and where it keeps its files.
#pragma once

#include <string>

#include "shell/app.h"

namespace ferrule {

// Records of the user databases the login may access, ordered by name.
std::string ListDatabases(App& app);
// Fills the installation-ID proposals and the Databases tab; without force
// only when the instance selection changed since the last read.
void RefreshDatabaseList(App& app, bool force);
// Output list: the default data folder, then the default log folder.
std::string DefaultDataAndLogPaths(App& app);
// SQL Server's installation root of the selected instance.
std::string SqlRootPath(App& app);

}  // namespace ferrule
