// Finding the server folder or the server instance behind a name.
#pragma once

#include <string>

#include "shell/app.h"

namespace ferrule {

enum class LocateMode { Folder, Name };

// name: an installation ID, a server instance name or a database name.
// Folder: the folder of the instance's server program with one trailing
// backslash, or "". Name: the candidate instance name tried last.
std::string LocateServerInstance(App& app, const std::string& name, LocateMode mode);

// The folder part of a service image path, as the location reduces it.
std::string ServerFolderOfImagePath(const std::string& imagePath);

// The service is the one of exactly that name, or the server service of
// that instance ("MicrosoftDynamicsNAVServer$" + name).
bool IsServiceOfInstance(const std::string& serviceName, const std::string& name);

}  // namespace ferrule
