// The busy state: a running command disables the controls and gives them back.
#pragma once

#include "shell/app.h"

namespace ferrule {

// Disables (true) or enables (false) the control with that number, if there is one.
void DisableControl(App& app, int id, bool disabled);
// DisableControl for every number from firstId to 45. Enabling then disables
// "Copy Role Tailored Client" again unless the media hold a development environment.
void SetBusy(App& app, bool disabled, int firstId);

inline void BeginBusy(App& app) { SetBusy(app, true, 0); }
inline void EndBusy(App& app) { SetBusy(app, false, 0); }

}  // namespace ferrule
