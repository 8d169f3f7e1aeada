#include "shell/log.h"

#include "common/text.h"

namespace ferrule {

std::string FormatLogTimestamp(const LocalTime& t) {
  return std::to_string(t.year) + "/" + TwoDigits(t.month) + "/" + TwoDigits(t.day) + " " + TwoDigits(t.hour) +
         ":" + TwoDigits(t.minute) + ":" + TwoDigits(t.second);
}

void WindowLog::Line(const std::string& text) { p_.ui.AppendLog(FormatLogTimestamp(p_.sys.Now()) + " " + text); }

void WindowLog::Lines(const std::vector<std::string>& lines) {
  const std::string stamp = FormatLogTimestamp(p_.sys.Now()) + " ";
  std::size_t size = 0;
  for (const std::string& line : lines) size += stamp.size() + line.size() + 2;
  std::string text;
  text.reserve(size);
  for (const std::string& line : lines) {
    if (!text.empty()) text += "\r\n";
    text += stamp;
    text += line;
  }
  p_.ui.AppendLog(text);
}

void WindowLog::Status(int field, const std::string& text) { p_.ui.SetStatus(field, text); }

}  // namespace ferrule
