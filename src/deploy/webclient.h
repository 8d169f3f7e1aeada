// The product's web client in IIS: publishing, SSL binding and removal.
#pragma once

#include <string>

#include "shell/app.h"

namespace ferrule {

// appcmd's output lines, each followed by "\r\n".
std::string RunAppCmd(App& app, const std::string& arguments);

// Stops every "web client" site once and, with bind, binds the machine
// certificate to HTTPS 443 of the site holding the web instance; that site's name.
std::string BindWebClientSsl(App& app, const std::string& webInstance, bool bind);

// Removes the web client of the server instance; false when IIS has no
// application of that name or a folder could not be deleted.
bool DeleteWebClient(App& app, const std::string& serverInstance);

// "Copy Web Client".
void OnCopyWebClient(App& app);

}  // namespace ferrule
