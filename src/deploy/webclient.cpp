#include "deploy/webclient.h"

namespace ferrule {

// Filled in with the web client deployment.
std::string RunAppCmd(App&, const std::string&) { return ""; }
std::string BindWebClientSsl(App&, const std::string&, bool) { return ""; }
bool DeleteWebClient(App&, const std::string&) { return false; }
void OnCopyWebClient(App&) {}

}  // namespace ferrule
