// What the layers below the commands are handed: the machine, and where the
// lines they write and the status they show go.
#pragma once

#include <string>
#include <vector>

#include "platform/platform.h"

namespace ferrule {

// Status bar fields: what the program is doing, and its version (which
// blinks "Working" while a started program runs).
enum StatusField { kStatusActivity = 0, kStatusVersion = 1 };

// The activity log and the status bar as the lower layers see them.
class LogSink {
 public:
  // One entry of the activity log; the text may span lines.
  virtual void Line(const std::string& text) = 0;
  // Lines that arrive together (a program's output as it is read, a file):
  // each is an entry of its own, and they are shown at once.
  virtual void Lines(const std::vector<std::string>& lines) = 0;
  // An entry drawn in a tone of its own.
  virtual void TonedLine(const std::string& text, LogTone tone) = 0;
  virtual void Status(int field, const std::string& text) = 0;

 protected:
  ~LogSink() = default;
};

struct Host {
  Platform& p;
  LogSink& log;
};

inline void LogLine(Host& host, const std::string& text) { host.log.Line(text); }
inline void LogLines(Host& host, const std::vector<std::string>& lines) {
  if (!lines.empty()) host.log.Lines(lines);
}
inline void SetStatus(Host& host, int field, const std::string& text) { host.log.Status(field, text); }

// Every value the program will not use is refused the same way: one log line
// "<what> <why> and is refused", followed by ": <shown>" when the value is
// shown, and false, so that the caller stops before anything runs.
inline bool Refuse(Host& host, const std::string& what, const std::string& why) {
  LogLine(host, what + " " + why + " and is refused");
  return false;
}
inline bool Refuse(Host& host, const std::string& what, const std::string& why, const std::string& shown) {
  LogLine(host, what + " " + why + " and is refused: " + shown);
  return false;
}

}  // namespace ferrule
