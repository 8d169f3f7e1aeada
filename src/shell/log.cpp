#include "shell/log.h"

#include "common/text.h"

namespace ferrule {

std::string FormatLogTimestamp(const LocalTime& t) {
  return std::to_string(t.year) + "/" + TwoDigits(t.month) + "/" + TwoDigits(t.day) + " " + TwoDigits(t.hour) +
         ":" + TwoDigits(t.minute) + ":" + TwoDigits(t.second);
}

void LogLine(App& app, const std::string& text) {
  app.p.ui.AppendLog(FormatLogTimestamp(app.p.sys.Now()) + " " + text);
}

void SetStatus(App& app, int field, const std::string& text) { app.p.ui.SetStatus(field, text); }

}  // namespace ferrule
