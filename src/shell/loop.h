// The event loop: per-turn values, the dispatch of control events and the
// refresh of which commands are available.
#pragma once

#include "platform/window.h"
#include "shell/app.h"

namespace ferrule {

// One turn for a message the window reported.
void HandleEvent(App& app, const UiEvent& event);

// Runs turns until the quit state is not 0.
void RunEventLoop(App& app);

// Handlers of the window's own controls.
void OnInstallationIdChanged(App& app);
void OnChooseDestination(App& app);
void OnShortcutOption(App& app);

}  // namespace ferrule
