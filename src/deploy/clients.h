// The Classic and the RoleTailored client, copied from the media, with
// their settings file and desktop shortcuts.
#pragma once

#include <string>
#include <vector>

#include "product/request.h"
#include "sysaccess/result.h"

namespace ferrule {

// One desktop shortcut: link name in the shortcut folder, program in the
// client folder, arguments.
struct ClientShortcut {
  std::string link;
  std::string program;
  std::string arguments;
};

// The Classic client's shortcuts of a major version, in making order.
std::vector<ClientShortcut> ClassicShortcuts(int majorVersion, const std::string& installationId,
                                             const std::string& sqlServer);

// The RoleTailored client's shortcut (first) and the development
// environment's (second) of a release; none for releases without them.
std::vector<ClientShortcut> RoleTailoredShortcuts(int majorVersion, int subVersion, const std::string& settingsFile,
                                                  const std::string& instanceName, const std::string& sqlServer,
                                                  const std::string& installationId);

// The client settings file of a server instance: in the roaming profile, or
// in the all-users profile when shortcuts are made for all users.
std::string ClientSettingsPath(Host& host, bool allUsers, const std::string& instanceName);

// The command line the set-up script hook runs, and the script it looks for.
std::string NewSetupScriptPath(const std::string& installationSource);
std::string NewSetupCommand(const std::string& installationSource, const std::string& clientFolder);

// "Copy Classic Client": the client, its shortcuts, then the extended stored procedures.
CheckResult CopyClassicClient(Host& host, const Request& request);
// "Copy Role Tailored Client".
CheckResult CopyRoleTailoredClient(Host& host, const Request& request);

}  // namespace ferrule
