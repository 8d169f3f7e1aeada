// Starting, stopping and removing services; removing a server instance with
// everything deployed for it.
#pragma once

#include <string>

#include "shell/app.h"

namespace ferrule {

// How long StopAndDeleteService waits for the stopped state, and how often it asks.
constexpr int kStopAndDeleteBoundMs = 30000;
constexpr int kStopAndDeletePauseMs = 500;

// Stops the service, waits for the stopped state and deletes it; a service
// that does not stop in time is left in place. True when it was deleted.
bool StopAndDeleteService(App& app, const std::string& serviceName);

// The folder that holds a server folder's service directory ("C:\NAV\X\"
// for "C:\NAV\X\Service\"); "" for "".
std::string ProgramFolderOf(const std::string& serverFolder);

// The instance a name stands for: a full product service name gives the
// part after its "$", any other name itself.
std::string InstanceNameOf(const std::string& name);

// Whether the removal may delete this folder with its content; logs why not.
bool IsRemovableFolder(App& app, const std::string& folder);

// name: a service name or a server instance name. Removes the matching
// service, its web client, its program folder and its shortcut folders.
void RemoveServerInstance(App& app, const std::string& name);

// Services tab commands.
void OnStartStopService(App& app);
void OnDeinstallService(App& app);
void OnServicesToManual(App& app);

}  // namespace ferrule
