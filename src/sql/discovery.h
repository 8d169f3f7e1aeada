// Finding the local SQL Server instances and connecting to one.
#pragma once

#include <string>

#include "shell/app.h"

namespace ferrule {

enum class InstanceSearch { List, Highest };

// List: the running instances whose service display name contains pattern,
// as a list string. Highest: name + "|" + version of the running instance
// with the greatest program file version.
std::string FindSqlInstances(App& app, const std::string& pattern, InstanceSearch mode);

// Fills the instance list, finds the default instance, reads the databases.
void ConnectToSqlServer(App& app);
// Selection of the SQL Server instance list (control 36).
void OnSqlInstanceSelected(App& app);

bool IsSysAdmin(App& app);
std::string ListSysAdmins(App& app);

}  // namespace ferrule
