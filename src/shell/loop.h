// The event loop: per-turn values, the dispatch of control events and the
// refresh of which commands are available.
#pragma once

#include <string>

#include "platform/platform.h"
#include "shell/app.h"

namespace ferrule {

// "_UN", "_UP", "_AAD" or "" for the selected credential type.
std::string CredentialSuffix(const std::string& credentialType);

// Reads installation ID, credential suffix and shortcut folder from the form.
void ReadTurnValues(App& app);
// The next refresh looks the server instance up again.
void ForgetInstanceLookup(App& app);

// One turn for a message the window reported.
void HandleEvent(App& app, const UiEvent& event);

// Which commands are available, from media, connection, setup configuration
// and selections.
void Refresh(App& app);

// Runs turns until the quit state is not 0.
void RunEventLoop(App& app);

// Handlers of the window's own controls.
void OnInstallationIdChanged(App& app);
void OnChooseDestination(App& app);
void OnShortcutOption(App& app);

}  // namespace ferrule
