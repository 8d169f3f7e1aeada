// Visual Studio Code with the AL extension, for writing extensions.
#pragma once

#include <string>

#include "product/request.h"
#include "sysaccess/result.h"

namespace ferrule {

// The one-line PowerShell script that downloads the installer, checks that
// Microsoft signed it and installs it silently; a download whose signature
// is not valid, or not Microsoft's, is removed and never started. The same
// on every Windows release: TLS 1.2 is switched on for the download (which
// older releases need and newer ones keep) and the progress display off.
std::string VsCodeInstallScript(const std::string& downloadUrl);

// A marketplace identifier: publisher and name of letters, digits and
// hyphens, joined by one dot.
bool IsMarketplaceIdentifier(const std::string& identifier);

// The command that runs Visual Studio Code's command line: by the full path
// of its code.cmd where the installer put one, else "code": not found, and
// not to be run from the search path.
std::string CodeCommand(Host& host, const std::string& nativeProgramFiles);

// "Install Visual Studio Code": the installer, then the AL extension.
CheckResult InstallVsCode(Host& host, const Request& request);

}  // namespace ferrule
