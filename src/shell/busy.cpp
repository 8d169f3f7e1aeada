#include "shell/busy.h"

#include "shell/layout.h"

namespace ferrule {

void DisableControl(App& app, int id, bool disabled) {
  if (app.ui.Exists(id)) app.ui.Enable(id, !disabled);
}

void SetBusy(App& app, bool disabled, int firstId) {
  for (int id = firstId; id <= kLastControl; ++id) DisableControl(app, id, disabled);
  if (!disabled && !app.media.hasDevelopmentEnvironment) DisableControl(app, kCopyRtc, true);
}

}  // namespace ferrule
