// A new server instance from the server files on the installation media:
// copy, Windows service, configuration keys, shortcuts; and the availability
// of the commands that need such an instance.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "common/settings.h"
#include "platform/platform.h"
#include "shell/app.h"

namespace ferrule {

using ConfigEntries = std::vector<std::pair<std::string, std::string>>;

// The `sc` command lines (after "/c ") that register the service(s) of the
// server instance name for the media's major version; none below 6.
std::vector<std::string> ServiceCreateCommands(int majorVersion, const std::string& name,
                                               const std::string& serverFolder);

// The service names of an instance: the server, and for 6 its web services twin.
std::vector<std::string> InstanceServiceNames(int majorVersion, const std::string& name);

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
void SetServiceDependencies(App& app, const std::string& filter);

// "Copy Web Client" is offered for these media on this Windows.
bool WebClientAvailable(int majorVersion, const OsVersion& windows);

// The server folder of the installation ID's instance (with the credential
// type's suffix).
std::string DeploymentServerFolder(App& app);
// Enables "Install License", "Install Extensions" and "Copy Web Client" as
// the instance's server folder (DeploymentServerFolder) and the media allow.
void EnableDeploymentCommands(App& app, const std::string& folder);

// "Copy MiddleTier".
void OnCopyMiddleTier(App& app);

}  // namespace ferrule
