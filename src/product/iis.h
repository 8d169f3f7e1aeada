// IIS as the product's web client uses it: where it keeps its sites, its
// appcmd tool and what that tool lists.
#pragma once

#include <string>
#include <vector>

#include "sysaccess/host.h"

namespace ferrule {

inline constexpr char kInetStpKey[] = "SOFTWARE\\Microsoft\\InetStp";

// The IIS root folder (InetStp "PathWWWRoot"); "" when IIS is not installed.
std::string IisRootFolder(Host& host);

// appcmd's output lines, logged unless outputLogged is false; announced
// logs the command line first.
std::vector<std::string> RunAppCmd(Host& host, const std::string& arguments, bool announced = true,
                                   bool outputLogged = true);

// Stops the "web client" sites that run; their names, for StartSitesAgain.
std::vector<std::string> StopWebClientSites(Host& host);
// Starts the sites again, and the site named bound ("" for none) with them.
void StartSitesAgain(Host& host, std::vector<std::string> sites, const std::string& bound);

// Stops the "web client" sites that run while, with bind, the machine
// certificate is bound to HTTPS 443 of the site holding the web instance,
// then starts them again (and the bound site); that site's name.
std::string BindWebClientSsl(Host& host, const std::string& webInstance, bool bind,
                             const std::string& pfxExportPassword = "");

// The site name of an appcmd "list app" line (APP "site/path" (...)): the
// text after the first double quote of the part before the first "/"; ""
// when that part holds no double quote.
std::string AppCmdSiteName(const std::string& line);

// The site of the line's first double-quoted text: its part before the first "/".
std::string AppCmdQuotedSite(const std::string& line);

// An appcmd "APP" line whose double-quoted text names the application of that name
// right below its site ("site/name"), or something below that application
// ("site/name/WebClient"): a longer name that begins the same is another.
bool NamesApplication(const std::string& line, const std::string& name);

// A web client's FileVersion as one number: first and second field written
// one after the other (10.0.x gives 100, 7.1.x gives 71); 0 for "" or no number.
int WebVersionNumber(const std::string& fileVersion);

}  // namespace ferrule
