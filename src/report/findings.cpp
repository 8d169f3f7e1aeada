#include <map>
#include <optional>

#include "common/text.h"
#include "report/report.h"
#include "sql/sqlcmd.h"

namespace ferrule {

namespace {

// Where the findings look: this machine's names, for the settings that
// name its SQL Server.
struct Machine {
  std::string computer, dnsDomain;
};

// The SQL Server instance of this machine that a server instance's settings
// name, resolved as SQL Server's clients resolve DatabaseServer and
// DatabaseInstance; nothing when they name another computer or cannot be
// read.
std::optional<std::string> SqlInstanceOf(const ReportedServerInstance& server, const Machine& machine) {
  if (IsNotReadable(server.databaseServer)) return std::nullopt;
  return LocalSqlInstanceOf(server.databaseServer, server.databaseInstance, machine.computer, machine.dnsDomain);
}

bool SettingsRead(const ReportedServerInstance& server) {
  return !IsNotReadable(server.databaseServer) && !IsNotReadable(server.databaseName);
}

const ReportedSqlServer* FindSqlServer(const MachineReport& report, const std::string& instance) {
  for (const ReportedSqlServer& sql : report.sqlServers.items)
    if (EqualsNoCase(sql.instance, instance)) return &sql;
  return nullptr;
}

void DatabaseFindings(const MachineReport& report, const ReportedServerInstance& server, const Machine& machine,
                      std::vector<Finding>& findings) {
  if (server.databaseName.empty() || !SettingsRead(server)) return;
  const std::optional<std::string> instance = SqlInstanceOf(server, machine);
  if (!instance) return;
  const std::string uses = "Server instance " + server.instance + " uses database " + server.databaseName;
  const ReportedSqlServer* sql = FindSqlServer(report, *instance);
  if (!sql) {
    // Only a machine whose SQL Server services were listed can lack one.
    if (!IsNotReadable(report.sqlServers.note))
      findings.push_back({uses + " on SQL Server instance " + *instance + ", which this machine does not have",
                          "point DatabaseInstance in its CustomSettings.config at an instance of this machine"});
    return;
  }
  if (sql->state != "running") {
    findings.push_back({uses + " on SQL Server instance " + *instance + ", which is stopped",
                        "start SQL Server (" + *instance + "): sc start " + sql->service});
    return;
  }
  if (IsNotReadable(sql->databasesNote)) return;
  for (const ReportedDatabase& database : sql->databases) {
    if (!EqualsNoCase(database.name, server.databaseName)) continue;
    if (database.state != "ONLINE")
      findings.push_back({uses + ", which is " + database.state + " on " + *instance,
                          "bring the database online, or point DatabaseName in its CustomSettings.config at another"});
    return;
  }
  findings.push_back({uses + ", which SQL Server instance " + *instance + " does not hold",
                      "restore the database, or point DatabaseName in its CustomSettings.config at another"});
}

// Whether an instance holds its ports now, or will once Windows starts it:
// a service that is not stopped holds them; a stopped one that starts
// automatically takes them at the next start of Windows; a stopped one
// with manual start, or a disabled one, holds nothing while it stays so.
enum class Holds { Now, AtStart, Nothing };

Holds HoldsPorts(const ReportedServerInstance& server) {
  if (server.state != "stopped") return Holds::Now;
  return StartsWith(server.startType, "automatic") ? Holds::AtStart : Holds::Nothing;
}

// How a port of a server instance is opened. The client services and the
// management service are net.tcp: one listener a port, unless the service
// goes through the Net.Tcp Port Sharing Service, which the server does
// when its service depends on NetTcpPortSharing. Every other port (SOAP,
// OData, developer, ...) is HTTP through http.sys, which tells the
// instances apart by the instance name in the URL path.
enum class Opens { Http, SharedTcp, OwnTcp };

Opens OpensPort(const ReportedServerInstance& server, const ReportedPort& port) {
  if (!EqualsNoCase(port.key, "ClientServicesPort") && !EqualsNoCase(port.key, "ManagementServicesPort"))
    return Opens::Http;
  for (const std::string& dependency : server.dependencies)
    if (EqualsNoCase(dependency, "NetTcpPortSharing")) return Opens::SharedTcp;
  return Opens::OwnTcp;
}

struct PortUse {
  const ReportedServerInstance* server;
  std::string key;
  Opens opens;
};

// Two instances collide on a port when both hold it and they cannot share
// it: http.sys shares a port among HTTP listeners, the port sharing
// service among the net.tcp listeners that go through it; any other pair
// (a net.tcp listener of its own, or net.tcp beside HTTP) wants the port
// alone.
bool Collide(const PortUse& a, const PortUse& b) {
  if (a.server == b.server) return false;
  if (HoldsPorts(*a.server) == Holds::Nothing || HoldsPorts(*b.server) == Holds::Nothing) return false;
  if (a.opens == Opens::Http && b.opens == Opens::Http) return false;
  return !(a.opens == Opens::SharedTcp && b.opens == Opens::SharedTcp);
}

void PortFindings(const std::vector<ReportedServerInstance>& servers, std::vector<Finding>& findings) {
  std::map<std::string, std::vector<PortUse>> byPort;
  for (const ReportedServerInstance& server : servers)
    for (const ReportedPort& port : server.ports) byPort[port.port].push_back({&server, port.key, OpensPort(server, port)});
  for (const auto& [port, uses] : byPort) {
    std::vector<const PortUse*> colliding;
    for (const PortUse& use : uses) {
      bool collides = false;
      for (const PortUse& other : uses) collides = collides || Collide(use, other);
      // One key an instance, as the instance names its first.
      bool named = false;
      for (const PortUse* known : colliding) named = named || known->server == use.server;
      if (collides && !named) colliding.push_back(&use);
    }
    if (colliding.empty()) continue;
    std::vector<std::string> names, waiting;
    bool allTcp = true;
    for (const PortUse* use : colliding) {
      names.push_back(use->server->instance + " (" + use->key + ")");
      if (HoldsPorts(*use->server) == Holds::AtStart) waiting.push_back(use->server->instance);
      allTcp = allTcp && use->opens != Opens::Http;
    }
    const std::string listen =
        waiting.empty() ? " listen on the same port " + port
                        : " would listen on the same port " + port + " once " + Joined(waiting, " and ") +
                              " (stopped, starting automatically) " + (waiting.size() > 1 ? "start" : "starts");
    findings.push_back({"Server instances " + Joined(names, ", ") + listen,
                        std::string("give all but one of them another port in CustomSettings.config") +
                            (allTcp ? ", or let them share it through the Net.Tcp Port Sharing Service (sc config "
                                      "SERVICE depend= NetTcpPortSharing/HTTP)"
                                    : "") +
                            ", and restart them"});
  }
}

}  // namespace

std::vector<Finding> FindProblems(const MachineReport& report, const std::string& computer,
                                  const std::string& dnsDomain) {
  const Machine machine{computer, dnsDomain};
  std::vector<Finding> findings;
  const auto& servers = report.serverInstances.items;
  for (const ReportedServerInstance& server : servers) {
    DatabaseFindings(report, server, machine, findings);
    if (server.state == "stopped" && StartsWith(server.startType, "automatic"))
      findings.push_back({"Server instance " + server.instance + " is stopped, though it starts automatically",
                          "start it (sc start " + server.service + ") and read its event log if it stops again"});
  }

  PortFindings(servers, findings);

  // What is missing or unused can be said only of what was read whole:
  // every server instance, and for the databases every instance's settings.
  const bool instancesRead = !IsNotReadable(report.serverInstances.note);
  bool settingsRead = instancesRead;
  for (const ReportedServerInstance& server : servers) settingsRead = settingsRead && SettingsRead(server);

  for (const ReportedWebClient& web : report.webClients.items) {
    if (!instancesRead || !IsLocalServer(web.server, computer, dnsDomain)) continue;
    bool found = false;
    for (const ReportedServerInstance& server : servers) found = found || EqualsNoCase(server.instance, web.serverInstance);
    if (!found)
      findings.push_back({"Web client " + web.application + " points at server instance " + web.serverInstance +
                              ", which is not on this machine",
                          "remove the web client, or publish it again for an instance of this machine"});
  }

  if (!settingsRead) return findings;
  for (const ReportedSqlServer& sql : report.sqlServers.items)
    for (const ReportedDatabase& database : sql.databases) {
      if (database.release.empty() || IsNotReadable(database.release)) continue;
      bool used = false;
      for (const ReportedServerInstance& server : servers) {
        const std::optional<std::string> instance = SqlInstanceOf(server, machine);
        used = used || (instance && EqualsNoCase(*instance, sql.instance) &&
                        EqualsNoCase(server.databaseName, database.name));
      }
      if (!used)
        findings.push_back({"Database " + database.name + " on " + sql.instance +
                                " holds the product's tables, but no server instance uses it",
                            "create a server instance for it, or delete the database if it is no longer needed"});
    }
  return findings;
}

}  // namespace ferrule
