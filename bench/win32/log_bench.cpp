// The activity log must not slow down as it grows: LogLine into the real
// window's log control, 200,000 lines; the last 10,000 may cost at most 1.5
// times the first 10,000.
//
//   log_bench.exe [LINES [BLOCK]]   (defaults 200000 and 10000)
//
// Prints the time of each block of 10,000 lines, then
// "ratio log_line <last/first> 1.5". Exit status 1 above the limit.

#include <windows.h>

#include <commctrl.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "clock.h"
#include "platform/win32/platform_win32.h"
#include "shell/app.h"
#include "shell/layout.h"
#include "shell/log.h"

int main(int argc, char** argv) {
  const int kBlock = argc > 2 ? std::max(1, std::atoi(argv[2])) : 10000;
  const int lines = argc > 1 ? std::max(2 * kBlock, std::atoi(argv[1]) / kBlock * kBlock) : 200000;

  INITCOMMONCONTROLSEX controls{sizeof(controls), ICC_STANDARD_CLASSES | ICC_WIN95_CLASSES | ICC_TAB_CLASSES |
                                                      ICC_LISTVIEW_CLASSES | ICC_BAR_CLASSES};
  InitCommonControlsEx(&controls);
  if (!LoadLibraryW(L"msftedit.dll")) LoadLibraryW(L"riched20.dll");
  ferrule::win32::Win32Platform machine;
  ferrule::Platform platform = machine.Get();
  ferrule::App app(platform);

  // The program's own window, so that the log is the control it really has.
  ferrule::LayoutInputs inputs;
  inputs.windows = machine.sys.WindowsVersion();
  inputs.programFiles = machine.sys.GetEnv("programfiles");
  inputs.programFilesX86 = machine.sys.GetEnv("programfiles(x86)");
  inputs.userDomain = "BENCH";
  inputs.userName = "bench";
  if (!machine.ui.Create(ferrule::BuildWindowSpec(inputs))) {
    std::fprintf(stderr, "log_bench: the window was not created\n");
    return 2;
  }

  // Lines as commands write them: a path, a command line, some output.
  const std::string text =
      "Copy C:\\Media\\ServiceTier\\program files\\Microsoft Dynamics NAV\\230\\Service to the instance folder, line ";
  std::vector<double> blocks;
  for (int done = 0; done < lines;) {
    const double start = NowMs();
    for (int i = 0; i < kBlock; ++i, ++done) ferrule::LogLine(app, text + std::to_string(done));
    blocks.push_back(NowMs() - start);
    machine.ui.DrainMessagesDroppingEvents();
    std::printf("lines %7d  %8.1f ms per %d\n", done, blocks.back(), kBlock);
    std::fflush(stdout);
  }
  const double ratio = blocks.back() / blocks.front();
  std::printf("ratio log_line %.2f 1.5\n", ratio);
  return ratio <= 1.5 ? 0 : 1;
}
