// ferrule-run.exe: the plan runner on the Win32 platform, from a console.
#include "platform/win32/console.h"
#include "platform/win32/libraries.h"
#include "platform/win32/platform_win32.h"
#include "runner/runnermain.h"

int wmain() {
  ferrule::win32::LimitDllSearchToSystem32();
  ferrule::win32::Win32System sys;
  ferrule::win32::Win32Registry reg;
  ferrule::win32::Win32FileSystem fs;
  ferrule::win32::Win32Processes proc;
  ferrule::win32::Win32ServiceManager svc;
  ferrule::win32::Win32ConsoleWaits waits;
  ferrule::win32::Win32Console console;
  ferrule::RunnerMachine machine{sys, reg, fs, proc, svc, waits};
  return ferrule::RunnerMain(machine, console, sys.Arguments());
}
