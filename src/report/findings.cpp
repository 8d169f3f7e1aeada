#include <map>

#include "common/text.h"
#include "report/report.h"

namespace ferrule {

namespace {

bool IsThisComputer(const std::string& server, const std::string& computer) {
  return server.empty() || EqualsNoCase(server, "localhost") || server == "." || EqualsNoCase(server, "(local)") ||
         EqualsNoCase(server, computer);
}

// The SQL Server instance of this machine that a server instance's settings
// name: DatabaseInstance, or the default instance when it names none.
std::string SqlInstanceOf(const ReportedServerInstance& server) {
  return server.databaseInstance.empty() ? "MSSQLSERVER" : server.databaseInstance;
}

const ReportedSqlServer* FindSqlServer(const MachineReport& report, const std::string& instance) {
  for (const ReportedSqlServer& sql : report.sqlServers.items)
    if (EqualsNoCase(sql.instance, instance)) return &sql;
  return nullptr;
}

void DatabaseFindings(const MachineReport& report, const ReportedServerInstance& server, const std::string& computer,
                      std::vector<Finding>& findings) {
  if (server.databaseName.empty() || IsNotReadable(server.databaseName) ||
      !IsThisComputer(server.databaseServer, computer))
    return;
  const std::string instance = SqlInstanceOf(server);
  const std::string uses = "Server instance " + server.instance + " uses database " + server.databaseName;
  const ReportedSqlServer* sql = FindSqlServer(report, instance);
  if (!sql) {
    findings.push_back({uses + " on SQL Server instance " + instance + ", which this machine does not have",
                        "point DatabaseInstance in its CustomSettings.config at an instance of this machine"});
    return;
  }
  if (sql->state != "running") {
    findings.push_back({uses + " on SQL Server instance " + instance + ", which is stopped",
                        "start SQL Server (" + instance + "): sc start " + sql->service});
    return;
  }
  if (IsNotReadable(sql->databasesNote)) return;
  for (const ReportedDatabase& database : sql->databases) {
    if (!EqualsNoCase(database.name, server.databaseName)) continue;
    if (database.state != "ONLINE")
      findings.push_back({uses + ", which is " + database.state + " on " + instance,
                          "bring the database online, or point DatabaseName in its CustomSettings.config at another"});
    return;
  }
  findings.push_back({uses + ", which SQL Server instance " + instance + " does not hold",
                      "restore the database, or point DatabaseName in its CustomSettings.config at another"});
}

}  // namespace

std::vector<Finding> FindProblems(const MachineReport& report, const std::string& computer) {
  std::vector<Finding> findings;
  const auto& servers = report.serverInstances.items;
  for (const ReportedServerInstance& server : servers) {
    DatabaseFindings(report, server, computer, findings);
    if (server.state == "stopped" && StartsWith(server.startType, "automatic"))
      findings.push_back({"Server instance " + server.instance + " is stopped, though it starts automatically",
                          "start it (sc start " + server.service + ") and read its event log if it stops again"});
  }

  // A port serves one instance: the second to start cannot open it.
  std::map<std::string, std::vector<std::string>> byPort;
  for (const ReportedServerInstance& server : servers)
    for (const ReportedPort& port : server.ports) {
      auto& names = byPort[port.port];
      const std::string who = server.instance + " (" + port.key + ")";
      if (names.empty() || !StartsWith(names.back(), server.instance + " (")) names.push_back(who);
    }
  for (const auto& [port, names] : byPort)
    if (names.size() > 1)
      findings.push_back({"Server instances " + Joined(names, ", ") + " listen on the same port " + port,
                          "give all but one of them another port in CustomSettings.config and restart them"});

  for (const ReportedWebClient& web : report.webClients.items) {
    if (!IsThisComputer(web.server, computer)) continue;
    bool found = false;
    for (const ReportedServerInstance& server : servers) found = found || EqualsNoCase(server.instance, web.serverInstance);
    if (!found)
      findings.push_back({"Web client " + web.application + " points at server instance " + web.serverInstance +
                              ", which is not on this machine",
                          "remove the web client, or publish it again for an instance of this machine"});
  }

  for (const ReportedSqlServer& sql : report.sqlServers.items)
    for (const ReportedDatabase& database : sql.databases) {
      if (database.release.empty()) continue;
      bool used = false;
      for (const ReportedServerInstance& server : servers)
        used = used || (IsThisComputer(server.databaseServer, computer) &&
                        EqualsNoCase(SqlInstanceOf(server), sql.instance) &&
                        EqualsNoCase(server.databaseName, database.name));
      if (!used)
        findings.push_back({"Database " + database.name + " on " + sql.instance +
                                " holds the product's tables, but no server instance uses it",
                            "create a server instance for it, or delete the database if it is no longer needed"});
    }
  return findings;
}

}  // namespace ferrule
