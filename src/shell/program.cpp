#include "shell/program.h"

#include "shell/app.h"
#include "shell/loop.h"
#include "shell/startup.h"

namespace ferrule {

int RunProgram(Platform& platform, Ui& ui) {
  App app(platform, ui);
  if (!ProcessStart(app)) return 0;
  while (true) {
    ConnectSequence(app);
    RunEventLoop(app);
    if (app.env.quit == QuitRequest::Quit) break;
  }
  return ExitProgram(app);
}

}  // namespace ferrule
