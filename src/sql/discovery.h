// Finding the local SQL Server instances and the logins that administer one.
#pragma once

#include <string>
#include <vector>

#include "sql/batch.h"

namespace ferrule {

// The running instances whose service display name contains pattern; logs each.
std::vector<std::string> FindSqlInstances(Host& host, const std::string& pattern);

struct SqlInstance {
  std::string name;
  std::string version;  // its program file's version
};
// The running instance with the greatest program file version; logs every
// instance that does not run.
SqlInstance FindHighestSqlInstance(Host& host, const std::string& pattern);

// The logins of the sysadmin role; logged shows the batch as a step of its own.
std::vector<std::string> ListSysAdmins(Host& host, const SqlTarget& target, bool logged = true);
// The target's login (the Windows user's with Windows authentication) is a
// sysadmin of the server.
bool IsSysAdmin(Host& host, const SqlTarget& target);

}  // namespace ferrule
