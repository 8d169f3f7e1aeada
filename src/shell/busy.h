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

// A command's busy state: the controls are disabled while it lives and come
// back when it goes, on whichever path the command ends.
class BusyScope {
 public:
  explicit BusyScope(App& app) : app_(app) { BeginBusy(app_); }
  ~BusyScope() { EndBusy(app_); }
  BusyScope(const BusyScope&) = delete;
  BusyScope& operator=(const BusyScope&) = delete;

 private:
  App& app_;
};

}  // namespace ferrule
