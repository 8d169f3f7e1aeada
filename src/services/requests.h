// The names of new server instances.
#pragma once

#include <string>

#include "shell/app.h"
#include "sysaccess/services.h"

namespace ferrule {


// The server instance name for the installation ID and credential suffix;
// offers a shortened form past 30 characters; "" when the user cancels.
std::string MakeInstanceName(App& app, const std::string& credentialSuffix);

// The installation ID with every character outside a-z, 0-9, "_" and "-" made "_".
std::string SanitizeInstanceName(const std::string& installationId);

}  // namespace ferrule
