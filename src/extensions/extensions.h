// Licences and extensions for the server instance of the installation ID.
#pragma once

#include <string>
#include <string_view>

#include <optional>
#include <vector>

#include "product/request.h"
#include "sysaccess/result.h"

namespace ferrule {

// The built-in app-install script, byte for byte as it is written.
std::string_view AppInstallScript();

// The demo licence the media are searched for, and the open-file filter
// (the licence type of the release first).
std::string ProposedLicenceName(int majorVersion);
std::string LicenceFilter(int majorVersion);
// The demo licence the media hold: what the licence dialog proposes ("" when none).
std::string MediaLicenceFile(Host& host, const Media& media);

// The import of the licence file into the instance's database; below
// server major version 14 the service is restarted afterwards.
std::string LicenceImportScript(const std::string& instance, const std::string& licenceFile, int serverMajor);

// The major version of the instance's server program (0 when it has none).
int ServerMajorVersion(Host& host, const std::string& serverFolder);

// Publishes, synchronises and installs the .app files (given, or chosen by
// the user) on the server instance, through the app-install script in a
// work folder; the files handed to it, nothing when they were not.
std::optional<std::vector<std::string>> PublishAndInstallApps(
    Host& host, const std::string& instance, const std::optional<std::vector<std::string>>& appFiles);

// Runs a PowerShell script file with parameters and logs its output as it comes.
void RunPowerShellFile(Host& host, const std::string& scriptPath, const std::string& parameters, bool visible);

// "Install License" and "Install Extensions" for the installation ID's server instance.
CheckResult InstallLicense(Host& host, const Request& request);
CheckResult InstallExtensions(Host& host, const Request& request);

}  // namespace ferrule
