// The activity log and the status bar of the window.
#pragma once

#include <string>

#include "platform/platform.h"
#include "sysaccess/host.h"

namespace ferrule {

// "yyyy/mm/dd hh:ii:ss"
std::string FormatLogTimestamp(const LocalTime& time);

// Every entry gets the time it was written in front.
class WindowLog final : public LogSink {
 public:
  explicit WindowLog(Platform& p) : p_(p) {}
  void Line(const std::string& text) override;
  void TonedLine(const std::string& text, LogTone tone) override;
  void Status(int field, const std::string& text) override;

 private:
  Platform& p_;
};

}  // namespace ferrule
