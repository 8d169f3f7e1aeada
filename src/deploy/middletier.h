// A new server instance from the server files on the installation media:
// copy, Windows service, configuration keys, shortcuts.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "common/settings.h"
#include "product/request.h"
#include "sysaccess/result.h"

namespace ferrule {

using ConfigEntries = std::vector<std::pair<std::string, std::string>>;

// The `sc` command lines (after "/c ") that register the service(s) of the
// server instance name for the media's major version; none below 6.
std::vector<std::string> ServiceCreateCommands(int majorVersion, const std::string& name,
                                               const std::string& serverFolder);

// The database connection keys of CustomSettings.config, in writing order.
ConfigEntries ConnectionSettings(const std::string& sqlServerName, const std::string& database,
                                 const std::string& name);
// The certificate, credential and web-service keys, in writing order.
ConfigEntries ServiceSettings(const Settings& settings, int majorVersion, const std::string& credentialType,
                              const std::string& name, const std::string& thumbprint);

// " depend= ..." for a product service whose program has that major version.
std::string DependencyText(const std::string& serviceName, int programMajorVersion);

// Gives every product server service (the filter empty) or those whose name
// holds the filter the dependencies on HTTP and NetTcpPortSharing it lacks.
void SetServiceDependencies(Host& host, const std::string& filter);

// "Copy MiddleTier".
CommandOutcome CopyMiddleTier(Host& host, const Request& request);

}  // namespace ferrule
