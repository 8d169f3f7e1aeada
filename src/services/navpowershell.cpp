#include "services/navpowershell.h"

#include "services/location.h"
#include "sysaccess/powershell.h"

namespace ferrule {

bool RunNavPowerShell(App& app, const std::string& name, const std::string& script, bool visible,
                      bool withAppsModule, const EnvironmentAdditions& extra,
                      const LinesHandler& onLines) {
  return RunWithManagementModule(app, LocateServerInstance(app, name, LocateMode::Folder), script, visible,
                                 withAppsModule, extra, onLines);
}

}  // namespace ferrule
