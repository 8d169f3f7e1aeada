// The program from start to exit, on any Platform.
#pragma once

#include "platform/platform.h"
#include "platform/window.h"

namespace ferrule {

// Start-up (elevation, drive mappings, run environment, window), the connect
// sequence and event loop until Quit, then the exit. Returns the exit code.
int RunProgram(Platform& platform, Ui& ui);

}  // namespace ferrule
