// A console program's own standard streams: what the plan runner reads and
// writes instead of a window.
#pragma once

#include <optional>
#include <string>

#include "platform/platform.h"

namespace ferrule {

class Console {
 public:
  virtual ~Console() = default;
  // UTF-8 text to standard output or standard error, as it is.
  virtual void Out(const std::string& text) = 0;
  virtual void Err(const std::string& text) = 0;
  // Standard input is a console a person types at.
  virtual bool Interactive() = 0;
  // One line typed without being shown; nothing when none can be read.
  virtual std::optional<std::string> ReadSecret(const std::string& prompt) = 0;
  // The console's window is being closed: its end request (which the waits
  // take as Ctrl+C's) is the last, and Windows ends the process a few
  // seconds after.
  virtual bool Closing() { return false; }
  // What the run must leave behind is written (the log lines that say how
  // it ended, the verdicts): a close that held the process lets it end now.
  virtual void RunWritten() {}
};

}  // namespace ferrule
