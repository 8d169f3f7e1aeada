// Starting, stopping and removing services; removing a server instance with
// everything deployed for it.
#pragma once

#include <string>

#include "services/inventory.h"
#include "sql/batch.h"
#include "sysaccess/questions.h"
#include "sysaccess/result.h"

namespace ferrule {

// How long StopAndDeleteService waits for the stopped state, and how often it asks.
constexpr int kStopAndDeleteBoundMs = 30000;
constexpr int kStopAndDeletePauseMs = 500;

// Stops the service, waits for the stopped state and deletes it; a service
// that does not stop in time is left in place. True when it was deleted.
bool StopAndDeleteService(Host& host, const std::string& serviceName);

// The folder that holds a server folder's service directory ("C:\NAV\X\"
// for "C:\NAV\X\Service\"); "" for "".
std::string ProgramFolderOf(const std::string& serverFolder);

// Whether the removal may delete this folder with its content; logs why not.
bool IsRemovableFolder(Host& host, const std::string& folder);

// name: a service name or a server instance name. Removes the matching
// service, its web client, its program folder and its shortcut folders; the
// server of target is asked for the instance where the registry does not
// name it.
void RemoveServerInstance(Host& host, const SqlTarget& target, const std::string& name);

// The Services tab's commands, on the row chosen there.
// "Start service" / "Stop service": the row's service to the other state.
CheckResult StartStopService(Host& host, const ServiceRow& row);
// "Deinstall service": the row's server instance with everything deployed for it.
CommandOutcome DeinstallService(Host& host, const SqlTarget& target, const ServiceRow& row, Answer confirmed);
// "Set all NAV services to manual".
CheckResult SetServicesToManual(Host& host);

}  // namespace ferrule
