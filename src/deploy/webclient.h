// The product's web client in IIS: publishing, SSL binding and removal.
#pragma once

#include <string>
#include <vector>

#include "shell/app.h"

namespace ferrule {

// appcmd's output lines, logged; announced logs the command line first.
std::vector<std::string> RunAppCmd(App& app, const std::string& arguments, bool announced = true);

// Stops every "web client" site once and, with bind, binds the machine
// certificate to HTTPS 443 of the site holding the web instance; that site's name.
std::string BindWebClientSsl(App& app, const std::string& webInstance, bool bind);

// Removes the web client of the server instance; false when IIS has no
// application of that name or a folder could not be deleted.
bool DeleteWebClient(App& app, const std::string& serverInstance);

// "Copy Web Client".
void OnCopyWebClient(App& app);

// The site name of an appcmd "list app" line (APP "site/path" (...)): the
// text after the first double quote of the part before the first "/"; ""
// when that part holds no double quote.
std::string AppCmdSiteName(const std::string& line);

// The site of the line's first double-quoted text: its part before the first "/".
std::string AppCmdQuotedSite(const std::string& line);

// A web client's FileVersion as one number: first and second field written
// one after the other (10.0.x gives 100, 7.1.x gives 71); 0 for "" or no number.
int WebVersionNumber(const std::string& fileVersion);

// The IIS root folder (InetStp "PathWWWRoot"); "" when IIS is not installed.
std::string IisRootFolder(App& app);

}  // namespace ferrule
