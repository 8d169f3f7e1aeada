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
};

// Ctrl+C (and Ctrl+Break, closing the console) does not end this process:
// it becomes a request to end the program that runs, which the plan run
// takes between reads.
class Win32ConsoleWaits final : public Waits {
 public:
  Win32ConsoleWaits();
  WaitResult WaitForProcessOrInput(Process& process, int timeoutMs) override;
  void DrainMessagesDroppingEvents() override {}
  void VisitKeepingInput() override {}
  bool TakeEndRequest() override;
};

}  // namespace ferrule::win32
