// Unattended product setup: the setup configuration file written for the
// media's release, and the product's own setup.exe run with it.
#pragma once

#include <string>

#include "product/request.h"
#include "sysaccess/result.h"

namespace ferrule {

// "temp" + "\NavInstallConfigFile.xml" with the release's template written
// byte for byte; "" when no template applies or the file cannot be created.
std::string WriteSetupConfiguration(Host& host, int majorVersion, int subVersion);

// Writes the configuration for the media's release and points it at this
// machine and the request's SQL Server; gives its path, "" when none applies.
std::string PrepareSetupConfiguration(Host& host, const Request& request, const Media& media);

// Enables the Windows feature .NET Framework 3.5 when it is not enabled.
void EnableNetFx35(Host& host);


// The parameters setup.exe is started with, and the line the activity log
// shows for it (without "/quiet"). The paths are quoted, so that a temp or
// media folder with a blank stays one argument.
std::string SetupInstallParameters(const std::string& logPath, const std::string& configPath);
std::string SetupInstallLogLine(const std::string& setupPath, const std::string& logPath,
                                const std::string& configPath);

// setup's log file into the activity log, every line an entry, all shown at
// once; then the file is deleted.
void CopySetupLog(Host& host, const std::string& logPath);

// The Value of the setup configuration's Parameter of that Id; "" when none.
std::string SetupParameter(const std::string& configuration, const std::string& id);
// The server service the setup configuration of the media installs.
std::string SetupServiceName(Host& host, const Media& media);

// The media's release is found installed, and the server service its setup
// installs is there, runs, and runs a program of that release.
CheckResult CheckProductInstalled(Host& host, const Media& media);

// "Install from DVD": the product's own setup with the written configuration.
CommandOutcome InstallFromDvd(Host& host, const Request& request);

}  // namespace ferrule
