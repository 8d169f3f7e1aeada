// Visual Studio Code with the AL extension, for writing extensions.
#pragma once

#include <string>

#include "shell/app.h"

namespace ferrule {

// The one-line PowerShell script that downloads the installer, checks that
// Microsoft signed it and installs it silently; a download whose signature
// is not valid, or not Microsoft's, is removed and never started.
std::string VsCodeInstallScript(const std::string& downloadUrl);

// A marketplace identifier: publisher and name of letters, digits and
// hyphens, joined by one dot.
bool IsMarketplaceIdentifier(const std::string& identifier);

// The command that runs Visual Studio Code's command line: by the full path
// of its code.cmd where the installer put one (our own search path does not
// show a folder the installer has just added), else "code" from the path.
std::string CodeCommand(App& app);

// "Install Visual Studio Code" (28).
void OnInstallVsCode(App& app);

}  // namespace ferrule
