// Removing a server instance's web client from IIS: its application, its
// folders and what older releases compiled.
#pragma once

#include <string>

#include "sysaccess/host.h"

namespace ferrule {

// Removes the web client named webInstance (the server instance's own name,
// or the web instance it was published as); false when IIS has no
// application of that name or a folder could not be deleted.
bool DeleteWebClient(Host& host, const std::string& webInstance);

}  // namespace ferrule
