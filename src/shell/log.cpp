#include "shell/log.h"

#include "common/text.h"

namespace ferrule {

std::string FormatLogTimestamp(const LocalTime& t) {
  return std::to_string(t.year) + "/" + TwoDigits(t.month) + "/" + TwoDigits(t.day) + " " + TwoDigits(t.hour) +
         ":" + TwoDigits(t.minute) + ":" + TwoDigits(t.second);
}

void WindowLog::Line(const std::string& text) { TonedLine(text, LogTone::Plain); }

void WindowLog::TonedLine(const std::string& text, LogTone tone) {
  Show(FormatLogTimestamp(p_.sys.Now()) + " " + text, tone);
}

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
  Show(text, LogTone::Plain);
}

void WindowLog::Status(int field, const std::string& text) { ui_.SetStatus(field, text); }

void WindowLog::Show(const std::string& entry, LogTone tone) {
  ui_.AppendLog(entry, tone);
  // A file that stops taking lines (a full or vanished disk) is said once;
  // the window goes on alone.
  if (!kept_.Append(entry)) Line("The activity log is no longer kept: " + kept_.Path() + " cannot be written");
}

}  // namespace ferrule
