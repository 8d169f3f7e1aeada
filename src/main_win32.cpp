// ferrule.exe: the Win32 platform under the portable program.
#include <windows.h>

#include <commctrl.h>

#include "platform/win32/libraries.h"
#include "platform/win32/platform_win32.h"
#include "shell/program.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  ferrule::win32::LimitDllSearchToSystem32();
  INITCOMMONCONTROLSEX controls{sizeof(controls), ICC_STANDARD_CLASSES | ICC_WIN95_CLASSES | ICC_TAB_CLASSES |
                                                      ICC_LISTVIEW_CLASSES | ICC_BAR_CLASSES};
  InitCommonControlsEx(&controls);
  // The activity log is a rich edit control; its class lives in this library.
  if (!ferrule::win32::LoadSystemLibrary(L"msftedit.dll")) ferrule::win32::LoadSystemLibrary(L"riched20.dll");

  ferrule::win32::Win32Platform machine;
  ferrule::Platform platform = machine.Get();
  return ferrule::RunProgram(platform, machine.ui);
}
