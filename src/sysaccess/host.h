// What the layers below the commands are handed: the machine, and where the
// lines they write and the status they show go.
#pragma once

#include <string>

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
  virtual void Status(int field, const std::string& text) = 0;

 protected:
  ~LogSink() = default;
};

struct Host {
  Platform& p;
  LogSink& log;
};

inline void LogLine(Host& host, const std::string& text) { host.log.Line(text); }
inline void SetStatus(Host& host, int field, const std::string& text) { host.log.Status(field, text); }

}  // namespace ferrule
