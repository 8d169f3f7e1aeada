#include "common/quote.h"
#include "common/text.h"
#include "product/instances.h"
#include "product/location.h"
#include "report/report.h"
#include "services/inventory.h"
#include "sysaccess/config.h"
#include "sysaccess/registry.h"
#include "sysaccess/versioninfo.h"

namespace ferrule {

namespace {

constexpr char kServicesKey[] = "SYSTEM\\CurrentControlSet\\Services\\";

std::string StartTypeText(const std::string& start, bool delayed) {
  if (start == "2") return delayed ? "automatic (delayed)" : "automatic";
  if (start == "3") return "manual";
  if (start == "4") return "disabled";
  if (start.empty()) return NotReadable("the service has no Start value");
  return "start type " + start;
}

// The connection and the ports from the instance's CustomSettings.config.
void ReadCustomSettings(Host& host, ReportedServerInstance& server) {
  const std::string file = server.folder + "CustomSettings.config";
  const std::optional<std::string> text = ReadConfigText(host, file);
  if (!text) {
    const std::string why = NotReadable(file + " cannot be read");
    server.databaseServer = server.databaseInstance = server.databaseName = server.credentialType = why;
    return;
  }
  auto value = [&](const char* key) { return XmlUnescaped(ConfigValueOf(*text, key).value_or("")); };
  server.databaseServer = value("DatabaseServer");
  server.databaseInstance = value("DatabaseInstance");
  server.databaseName = value("DatabaseName");
  server.credentialType = value("ClientServicesCredentialType");
  for (const std::string& key : ConfigKeysOf(*text))
    if (EndsWith(ToLower(key), "port"))
      if (const std::string port = value(key.c_str()); !port.empty()) server.ports.push_back({key, port});
}

}  // namespace

ReportSection<ReportedServerInstance> ReadServerInstances(Host& host) {
  ReportSection<ReportedServerInstance> section;
  // Disabled instances too: their databases and web clients are theirs
  // all the same.
  const auto rows = ReadProductServerRows(host);
  if (!rows) {
    section.note = NotReadable("the service control manager lists no service");
    return section;
  }
  for (const ServiceRow& row : *rows) {
    ReportedServerInstance server;
    const std::string key = kServicesKey + row.serviceName;
    server.service = row.serviceName;
    server.instance = InstanceNameOf(row.serviceName);
    server.state = row.state;
    for (const std::string& dependency : Split(row.dependencies, "\n"))
      if (!Trim(dependency).empty()) server.dependencies.push_back(Trim(dependency));
    server.startType = StartTypeText(RegReadValue(host.p, RegRoot::LocalMachine, key, "Start"),
                                     RegReadValue(host.p, RegRoot::LocalMachine, key, "DelayedAutostart") == "1");
    server.account = RegReadValue(host.p, RegRoot::LocalMachine, key, "ObjectName");
    if (server.account.empty()) server.account = "LocalSystem";
    server.folder = ServerFolderOfImagePath(RegReadValue(host.p, RegRoot::LocalMachine, key, "ImagePath"));
    if (server.folder.empty()) {
      // Without its folder its settings are unknown as well.
      server.folder = server.version = server.databaseServer = server.databaseInstance = server.databaseName =
          server.credentialType = NotReadable("the service names no program");
    } else {
      server.version = ReadFileVersionInfo(host, server.folder + "Microsoft.Dynamics.Nav.Server.exe", kFileVersion, false);
      if (server.version.empty()) server.version = NotReadable("the server program has no version");
      ReadCustomSettings(host, server);
    }
    section.items.push_back(std::move(server));
  }
  if (section.items.empty()) section.note = "no server instance of the product on this machine";
  return section;
}

}  // namespace ferrule
