#include "shell/log.h"

#include "common/text.h"

namespace ferrule {

std::string FormatLogTimestamp(const LocalTime& t) {
  return std::to_string(t.year) + "/" + TwoDigits(t.month) + "/" + TwoDigits(t.day) + " " + TwoDigits(t.hour) +
         ":" + TwoDigits(t.minute) + ":" + TwoDigits(t.second);
}

void WindowLog::Line(const std::string& text) { TonedLine(text, LogTone::Plain); }

void WindowLog::TonedLine(const std::string& text, LogTone tone) {
  p_.ui.AppendLog(FormatLogTimestamp(p_.sys.Now()) + " " + text, tone);
}

void WindowLog::Status(int field, const std::string& text) { p_.ui.SetStatus(field, text); }

}  // namespace ferrule
