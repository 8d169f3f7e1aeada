// Which commands are available: from the media, the connection, the setup
// configuration, the server instance found for the installation ID and the
// rows chosen in the lists.
#pragma once

#include <string>

#include "shell/app.h"

namespace ferrule {

// The refresh after a control event.
void Refresh(App& app);

// The next refresh looks the server instance up again.
void ForgetInstanceLookup(App& app);
// The instance lookup's answer, asked again only when what it was asked
// with changed; the deployment commands follow it.
void UpdateDeploymentCommands(App& app);

// "Copy Web Client" is offered for these media on this Windows.
bool WebClientAvailable(int majorVersion, const OsVersion& windows);

// The Databases tab's buttons follow its selection.
void OnDatabaseSelected(App& app);

}  // namespace ferrule
