// Running a script with the product's management module of a server instance.
#pragma once

#include <string>

#include "sql/batch.h"
#include "sysaccess/host.h"
#include "sysaccess/process.h"

namespace ferrule {

// The module is the one beside the server program of the instance behind
// name (an installation ID, a server instance or a database name, looked up
// on the server of target); false when nothing ran (no module, or a script
// the script file cannot hold).
bool RunNavPowerShell(Host& host, const SqlTarget& target, const std::string& name, const std::string& script,
                      bool visible, bool withAppsModule, const EnvironmentAdditions& extra,
                      const LinesHandler& onLines = {});

}  // namespace ferrule
