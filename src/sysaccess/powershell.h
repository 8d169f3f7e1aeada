// Running PowerShell scripts through the machine's own command interpreter.
#pragma once

#include <functional>
#include <string>

#include "platform/platform.h"
#include "shell/app.h"

namespace ferrule {

// "temp" + "\ferrule.ps1": the one script file every run rewrites.
std::string PowerShellScriptPath(App& app);
// The PowerShell command line that runs the script file.
std::string PowerShellCommandLine(App& app);

// Every output line, each followed by "\r\n". Secrets travel in extra only.
std::string RunPowerShell(App& app, const std::string& script, const EnvironmentAdditions& extra);

// Runs the script with the product's management module of the server
// instance loaded first; false when the module is not there (nothing ran).
bool RunNavPowerShell(App& app, const std::string& serverInstance, const std::string& script, bool visible,
                      bool withAppsModule, const EnvironmentAdditions& extra);

// Runs the script with its output redirected into a file while the window
// stays alive; hands every output line to onLine and logs it.
void RunPowerShellToFile(App& app, const std::string& script, const std::function<void(const std::string&)>& onLine);

}  // namespace ferrule
