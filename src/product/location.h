// Finding the server instance behind a name, and its server folder.
#pragma once

#include <string>

#include "sql/batch.h"
#include "sysaccess/host.h"

namespace ferrule {

struct ServerInstance {
  std::string name;    // the candidate name tried last
  std::string folder;  // its server program's folder with one trailing backslash; "" when none is found
};

// name: an installation ID, a server instance name or a database name. The
// registry is asked for the instance's service under the name, then under
// the instance name made of it (SanitizeInstanceName); then the database of that name (on the server of target)
// for the instance it names for this computer.
ServerInstance LocateServerInstance(Host& host, const SqlTarget& target, const std::string& name);

// The folder part of a service image path, as the location reduces it.
std::string ServerFolderOfImagePath(const std::string& imagePath);

}  // namespace ferrule
