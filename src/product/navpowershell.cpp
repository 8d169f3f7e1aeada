#include "product/navpowershell.h"

#include "product/location.h"
#include "sysaccess/powershell.h"

namespace ferrule {

bool RunNavPowerShell(Host& host, const SqlTarget& target, const std::string& name, const std::string& script,
                      bool visible, bool withAppsModule, const EnvironmentAdditions& extra,
                      const LinesHandler& onLines) {
  return RunWithManagementModule(host, LocateServerInstance(host, target, name).folder, script, visible,
                                 withAppsModule, extra, onLines);
}

}  // namespace ferrule
