// Finding the local SQL Server instances and the logins that administer one.
#pragma once

#include <string>
#include <vector>

#include "sql/batch.h"

namespace ferrule {

// The running instances whose service display name contains pattern; logs each.
std::vector<std::string> FindSqlInstances(Host& host, const std::string& pattern);

// A SQL Server service of this machine, running or not.
struct SqlService {
  std::string instance;  // the name in its display name's parentheses
  std::string service;   // the service's own name (MSSQLSERVER, MSSQL$NAME)
  bool running = false;
  std::string version;   // its program file's version
};
// Every SQL Server service whose display name contains pattern; logs nothing.
std::vector<SqlService> ListSqlServices(Host& host, const std::string& pattern);

struct SqlInstance {
  std::string name;
  std::string version;  // its program file's version
};
// The running instance with the greatest program file version; logs every
// instance that does not run.
SqlInstance FindHighestSqlInstance(Host& host, const std::string& pattern);

// What the local SQL Server discovery found: the running instances, the
// one with the greatest version, and the name the default instance gives
// itself ("" when none answered).
struct SqlDiscovery {
  std::vector<std::string> instances;
  SqlInstance highest;
  std::string defaultInstance;
};
// Finds the instances and asks the computer's default instance its name
// (with the login of credentials), logging each finding.
SqlDiscovery DiscoverSqlServers(Host& host, const SqlTarget& credentials);
// The name sqlcmd's -S takes for an instance of this computer: the
// computer's name for the default instance, else computer\instance.
std::string LocalServerName(const std::string& computer, const std::string& instance,
                            const std::string& defaultInstance);

// A server name goes onto sqlcmd's command line: nothing that could end the
// argument or start another one.
bool IsPlainServerName(const std::string& name);

// The logins of the sysadmin role; logged shows the batch as a step of its own.
std::vector<std::string> ListSysAdmins(Host& host, const SqlTarget& target, bool logged = true);
// The target's login (the Windows user's with Windows authentication) is a
// sysadmin of the server, directly or through a Windows group, as the server
// itself answers; false when it does not answer.
bool IsSysAdmin(Host& host, const SqlTarget& target);

}  // namespace ferrule
