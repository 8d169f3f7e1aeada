// Unattended product setup: the setup configuration file written for the
// media's release, and the product's own setup.exe run with it.
#pragma once

#include <string>

#include "shell/app.h"
#include "sysaccess/result.h"

namespace ferrule {

// "temp" + "\NavInstallConfigFile.xml" with the release's template written
// byte for byte; "" when no template applies or the file cannot be created.
std::string WriteSetupConfiguration(App& app, int majorVersion, int subVersion);

// Writes the configuration for the current media and points it at this
// machine and the selected SQL Server; sets the setup configuration path.
void PrepareSetupConfiguration(App& app);

// Enables the Windows feature .NET Framework 3.5 when it is not enabled.
void EnableNetFx35(App& app);


// The parameters setup.exe is started with, and the line the activity log
// shows for it (without "/quiet"). The paths are quoted, so that a temp or
// media folder with a blank stays one argument.
std::string SetupInstallParameters(const std::string& logPath, const std::string& configPath);
std::string SetupInstallLogLine(const std::string& setupPath, const std::string& logPath,
                                const std::string& configPath);

// setup's log file into the activity log, every line an entry, all shown at
// once; then the file is deleted.
void CopySetupLog(App& app, const std::string& logPath);

// The media's release is found installed, and a server service of the
// product (from the rows of the Services tab) runs.
CheckResult CheckProductInstalled(App& app, const std::vector<ServiceRow>& servers);

// "Install from DVD" (control 39).
void OnInstallFromDvd(App& app);

}  // namespace ferrule
