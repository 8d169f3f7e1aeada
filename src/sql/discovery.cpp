#include "sql/discovery.h"

#include "common/text.h"
#include "sql/batch.h"
#include "sql/catalogue.h"
#include "sysaccess/services.h"
#include "sysaccess/registry.h"
#include "sysaccess/versioninfo.h"

namespace ferrule {

namespace {

constexpr char kServicesKey[] = "SYSTEM\\CurrentControlSet\\Services\\";

// The program file of a service image path: up to the first ".exe", unquoted.
std::string ProgramFileOf(const std::string& imagePath) {
  const std::size_t exe = imagePath.find(".exe");
  std::string program = exe == std::string::npos ? imagePath : imagePath.substr(0, exe);
  program += ".exe";
  const std::size_t b = program.find_first_not_of('"');
  const std::size_t e = program.find_last_not_of('"');
  return b == std::string::npos ? "" : program.substr(b, e - b + 1);
}

}  // namespace

namespace {

// Every SQL Server service whose display name contains pattern: its instance
// (the name in parentheses), whether it runs and its program file's version.
template <typename OnInstance>
void ForEachSqlService(Host& host, const std::string& pattern, const OnInstance& onInstance) {
  Platform& p = host.p;
  for (int i = 0;; ++i) {
    const std::string service = RegEnumSubKey(p, RegRoot::LocalMachine, kServicesKey, i);
    if (service.empty()) break;
    const std::string key = kServicesKey + service;
    for (int v = 0;; ++v) {
      const std::string valueName = RegEnumValueName(p, RegRoot::LocalMachine, key, v);
      if (valueName.empty()) break;
      if (ToLower(valueName) != "displayname") continue;
      const std::string displayName = RegReadValue(p, RegRoot::LocalMachine, key, valueName);
      const std::size_t open = displayName.find('(');
      const std::size_t close = open == std::string::npos ? open : displayName.find(')', open);
      if (!ContainsNoCase(displayName, pattern) || close == std::string::npos) continue;
      const std::string instance = displayName.substr(open + 1, close - open - 1);
      const std::string program = ProgramFileOf(RegReadValue(p, RegRoot::LocalMachine, key, "ImagePath"));
      const std::string version = ReadFileVersionInfo(host, program, 1, false);
      onInstance(SqlService{instance, service, IsServiceRunning(host, service), version});
    }
  }
}

}  // namespace

std::vector<std::string> FindSqlInstances(Host& host, const std::string& pattern) {
  std::vector<std::string> running;
  ForEachSqlService(host, pattern, [&](const SqlService& found) {
    if (!found.running) return;
    running.push_back(found.instance);
    LogLine(host, "Found running SQL Server service " + found.instance);
  });
  return running;
}

SqlInstance FindHighestSqlInstance(Host& host, const std::string& pattern) {
  SqlInstance highest;
  ForEachSqlService(host, pattern, [&](const SqlService& found) {
    if (!found.running) {
      LogLine(host, "SQL SERVER SERVICE " + ToUpper(found.instance) + " NOT RUNNING");
    } else if (found.version > highest.version) {
      highest = {found.instance, found.version};
    }
  });
  return highest;
}

std::vector<SqlService> ListSqlServices(Host& host, const std::string& pattern) {
  std::vector<SqlService> services;
  ForEachSqlService(host, pattern, [&](const SqlService& found) { services.push_back(found); });
  return services;
}

std::vector<std::string> ListSysAdmins(Host& host, const SqlTarget& target, bool logged) {
  return SqlColumn(
      ParseSqlTable(
          RunSql(host, target,
                 "Select p.name As [Name] ,r.type_desc,r.is_disabled,r.create_date , r.modify_date,r.default_database_name "
                 "FROM sys.server_principals r INNER JOIN sys.server_role_members m ON r.principal_id = "
                 "m.role_principal_id INNER JOIN sys.server_principals p ON p.principal_id = m.member_principal_id WHERE "
                 "r.type = 'R' And r.name = N'sysadmin'|go",
                 logged),
          1),
      0);
}

bool IsSysAdmin(Host& host, const SqlTarget& target) {
  const std::string login =
      target.sqlAuthentication ? target.login
                               : ToUpper(host.p.sys.GetEnv("Userdomain") + "\\" + host.p.sys.GetEnv("Username"));
  LogLine(host, login);
  // The server answers for the login it was reached with, counting the
  // Windows groups it belongs to: a consultant is usually a sysadmin through
  // a group, and is in no list of the role's members by name.
  const std::vector<std::string> output =
      RunSql(host, target, "SELECT IS_SRVROLEMEMBER(N'sysadmin') AS [IsSysAdmin]|go", true);
  if (!SqlAnswered(output)) {
    LogLine(host, "The server " + target.server + " did not answer whether this login is a sysadmin");
    return false;
  }
  return Trim(FirstCell(ParseSqlTable(output, 1))) == "1";
}

SqlDiscovery DiscoverSqlServers(Host& host, const SqlTarget& credentials) {
  SqlDiscovery found;
  found.instances = FindSqlInstances(host, "SQL Server (");
  found.highest = FindHighestSqlInstance(host, "SQL Server (");
  LogLine(host, "Highest SQL Server Version: " + found.highest.name + "|" + found.highest.version);
  if (found.instances.empty()) {
    LogLine(host, "NO RUNNING SQL SERVER FOUND!");
    return found;
  }
  SqlTarget target = credentials;
  target.server = host.p.sys.GetEnv("computername");
  const SqlTable answer = ParseSqlTable(RunSql(host, target, "select @@ServiceName", true), 1);
  found.defaultInstance = answer.empty() || answer.front().empty() ? "" : answer.front().front();
  bool running = false;
  for (const std::string& instance : found.instances)
    running = running || (!found.defaultInstance.empty() && ContainsNoCase(instance, ToLower(found.defaultInstance)));
  LogLine(host, running ? "Default Instance: " + found.defaultInstance : std::string("Default instance not found"));
  return found;
}

std::string LocalServerName(const std::string& computer, const std::string& instance,
                            const std::string& defaultInstance) {
  return ToLower(instance) == ToLower(defaultInstance) ? computer : computer + "\\" + instance;
}

bool IsPlainServerName(const std::string& name) {
  for (unsigned char c : name)
    if (c <= ' ' || c == '"' || c == '|' || c == 0x7F) return false;
  return true;
}

}  // namespace ferrule
