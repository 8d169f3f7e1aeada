// Running PowerShell scripts through the machine's own command interpreter.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "sysaccess/host.h"
#include "sysaccess/process.h"

namespace ferrule {

// "temp" + "\ferrule.ps1": the one script file every run rewrites.
std::string PowerShellScriptPath(Host& host);
// The PowerShell command line that runs the script file.
std::string PowerShellCommandLine(Host& host);

// Every output line. Secrets travel in extra only.
std::vector<std::string> RunPowerShell(Host& host, const std::string& script, const EnvironmentAdditions& extra,
                                       Lifetime lifetime = Lifetime::EndsWithUs);

// Runs the script with the product's management module in the server
// folder (with its trailing backslash) loaded first; false when nothing ran:
// the module is not there, or the script file cannot hold the text. The
// output lines are logged and handed to onLines as they are read.
bool RunWithManagementModule(Host& host, const std::string& folder, const std::string& script, bool visible,
                             bool withAppsModule, const EnvironmentAdditions& extra,
                             const LinesHandler& onLines = {});

// Runs the script with its output redirected into a file while the window
// stays alive; hands every output line to onLine and logs it.
void RunPowerShellToFile(Host& host, const std::string& script, const std::function<void(const std::string&)>& onLine);

// An output line of PowerShell that belongs to an error record as the
// console host prints it.
bool IsPsErrorLine(const std::string& line);
// The first line of an output that holds an error record (the record's
// message comes first); "" when it holds none.
std::string PsErrorOf(const std::vector<std::string>& lines);

}  // namespace ferrule
