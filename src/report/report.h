// What is on this machine: SQL Server with its databases, the product's
// server instances, its web clients and installed clients, read without
// changing anything, and what the reads say needs doing.
#pragma once

#include <string>
#include <vector>

#include "sysaccess/host.h"

namespace ferrule {

// Written in place of a value the report could not read.
inline std::string NotReadable(const std::string& why) { return "not readable: " + why; }
bool IsNotReadable(const std::string& value);

struct ReportedDatabase {
  std::string name;
  std::string state;     // ONLINE, OFFLINE, RESTORING, ...
  std::string recovery;  // SIMPLE, FULL, BULK_LOGGED
  std::string sizeMb;    // data and log files together
  std::string release;   // the product's databaseversionno; "" where it holds no product tables;
                         // not readable where the database is not online or the login may not use it
};

struct ReportedSqlServer {
  std::string instance;  // MSSQLSERVER, SQLEXPRESS, ...
  std::string service;
  std::string version;   // its program file's
  std::string state;     // "running", "stopped"
  std::string dataFolder;
  std::vector<ReportedDatabase> databases;
  std::string databasesNote;  // why no database is listed; "" when they were read
};

struct ReportedPort {
  std::string key;  // the CustomSettings.config key, ClientServicesPort, ...
  std::string port;
};

struct ReportedServerInstance {
  std::string service;
  std::string instance;  // the service name after its "$"
  std::string state;
  std::string startType;  // "automatic", "manual", "disabled", ...
  std::vector<std::string> dependencies;  // the services it depends on (DependOnService)
  std::string account;
  std::string folder;
  std::string version;
  std::string databaseServer, databaseInstance, databaseName, credentialType;
  std::vector<ReportedPort> ports;
};

struct ReportedWebClient {
  std::string application;  // SITE/PATH
  std::string physicalPath;
  std::string server;          // the server computer it points at
  std::string serverInstance;  // and the server instance
  std::string port;            // the client services port
  std::string sslBinding;      // the site's https binding; "none"
};

struct ReportedClient {
  std::string name;
  std::string version;
  std::string view;  // "64-bit" or "32-bit": the registry view that lists it
};

// A section with nothing in it says why.
template <typename Item>
struct ReportSection {
  std::vector<Item> items;
  std::string note;  // "" when items were read; else why there are none
};

struct Finding {
  std::string what;
  std::string todo;
};

struct MachineReport {
  ReportSection<ReportedSqlServer> sqlServers;
  ReportSection<ReportedServerInstance> serverInstances;
  ReportSection<ReportedWebClient> webClients;
  ReportSection<ReportedClient> clients;
  std::vector<Finding> findings;
  std::vector<std::string> unreadable;  // every part that could not be read, with why
};

// How the report logs in to SQL Server, as a SqlTarget does.
struct ReportOptions {
  bool sqlAuthentication = false;  // else as the Windows user
  std::string login;
  std::string password;  // reaches sqlcmd in its environment only
};

// Reads every section, then the findings; changes nothing. Logs the
// programs it runs. Without options SQL Server is read as the Windows user.
MachineReport ReadMachineReport(Host& host, const ReportOptions& options);
MachineReport ReadMachineReport(Host& host);

// One job each, so that a part's failure stays in that part.
ReportSection<ReportedSqlServer> ReadSqlServers(Host& host, const ReportOptions& options = {});
ReportSection<ReportedServerInstance> ReadServerInstances(Host& host);
ReportSection<ReportedWebClient> ReadWebClients(Host& host);
ReportSection<ReportedClient> ReadInstalledClients(Host& host);
// computer and dnsDomain: this machine's name and its USERDNSDOMAIN, for
// the settings that name its SQL Server.
std::vector<Finding> FindProblems(const MachineReport& report, const std::string& computer,
                                  const std::string& dnsDomain = "");

// The report for a person (aligned columns, the findings last) and for scripts.
std::string ReportText(const MachineReport& report);
std::string ReportJson(const MachineReport& report);

}  // namespace ferrule
