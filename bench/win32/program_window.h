// The program's own window for a benchmark: the controls' classes loaded as
// ferrule.exe loads them, and the window built from the program's layout.
#pragma once

#include <windows.h>

#include <commctrl.h>

#include "platform/win32/platform_win32.h"
#include "shell/layout.h"

namespace ferrule::bench {

inline bool CreateProgramWindow(win32::Win32Platform& machine) {
  INITCOMMONCONTROLSEX controls{sizeof(controls), ICC_STANDARD_CLASSES | ICC_WIN95_CLASSES | ICC_TAB_CLASSES |
                                                      ICC_LISTVIEW_CLASSES | ICC_BAR_CLASSES};
  InitCommonControlsEx(&controls);
  if (!LoadLibraryW(L"msftedit.dll")) LoadLibraryW(L"riched20.dll");
  LayoutInputs inputs;
  inputs.windows = machine.sys.WindowsVersion();
  inputs.programFiles = machine.sys.GetEnv("programfiles");
  inputs.programFilesX86 = machine.sys.GetEnv("programfiles(x86)");
  inputs.userDomain = "BENCH";
  inputs.userName = "bench";
  return machine.ui.Create(BuildWindowSpec(inputs));
}

}  // namespace ferrule::bench
