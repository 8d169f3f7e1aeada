// What the deployment commands leave on the machine, read back after they ran.
#pragma once

#include <string>
#include <vector>

#include "sysaccess/result.h"

namespace ferrule {

// The instance's services run, and its CustomSettings.config names the
// database and the instance.
CheckResult CheckMiddleTier(Host& host, const std::vector<std::string>& serviceNames, const std::string& configFile,
                            const std::string& database, const std::string& instance);
// The client program is in its folder, and the settings file ("" for none) is there.
CheckResult CheckClientFiles(Host& host, const std::string& program, const std::string& settingsFile);
// IIS is installed and lists an application of that name.
CheckResult CheckWebClientApplication(Host& host, const std::string& webInstance);

}  // namespace ferrule
