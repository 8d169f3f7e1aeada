// The activity log and the status bar.
#pragma once

#include <string>

#include "platform/platform.h"
#include "shell/app.h"

namespace ferrule {

// "yyyy/mm/dd hh:ii:ss"
std::string FormatLogTimestamp(const LocalTime& time);

// Appends one time-stamped line to the activity log; the text may span lines.
void LogLine(App& app, const std::string& text);

enum StatusField { kStatusActivity = 0, kStatusVersion = 1 };
void SetStatus(App& app, int field, const std::string& text);

}  // namespace ferrule
