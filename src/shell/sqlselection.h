// The SQL Server the form selects: the instance list, the login, and the
// databases read from it.
#pragma once

#include <string>

#include "shell/app.h"
#include "sql/batch.h"

namespace ferrule {

// Fills the instance list, finds the default instance, reads the databases.
void ConnectToSqlServer(App& app);
// Selection of the SQL Server instance list.
void OnSqlInstanceSelected(App& app);
// Fills the installation-ID proposals and the Databases tab; without force
// only when the instance selection changed since the last read.
void RefreshDatabaseList(App& app, bool force);

}  // namespace ferrule
