// The plan runner's console: its standard streams, and waits that hear
// Ctrl+C where the window's hear the end button.
#pragma once

#include "platform/win32/platform_win32.h"

#include "platform/console.h"

namespace ferrule::win32 {

class Win32Console final : public Console {
 public:
  void Out(const std::string& text) override;
  void Err(const std::string& text) override;
  bool Interactive() override;
  std::optional<std::string> ReadSecret(const std::string& prompt) override;
  bool Closing() override;
  void RunWritten() override;
};

// Ctrl+C (and Ctrl+Break, closing the console) does not end this process:
// it becomes a request to end the program that runs, which the plan run
// takes between reads. The programs the run starts with their output piped
// are in a process group of their own, where Ctrl+C does not reach them.
class Win32ConsoleWaits final : public Waits {
 public:
  Win32ConsoleWaits();
  WaitResult WaitForProcessOrInput(Process& process, int timeoutMs) override;
  void DrainMessagesDroppingEvents() override {}
  void VisitKeepingInput() override {}
  bool TakeEndRequest() override;
};

// What Windows calls, on a thread of its own, for the console's control
// events. A close is held until the run has written what it must
// (Console::RunWritten), for as long as Windows lets a handler take before it
// ends the process (CloseHoldMs); then the process ends as Windows ends it.
BOOL WINAPI HandleConsoleControl(DWORD type);

// The time a close handler may take: the hung-application time-out
// (SPI_GETHUNGAPPTIMEOUT, 5 s unless changed), less a margin for the writes.
int CloseHoldMs();

}  // namespace ferrule::win32
