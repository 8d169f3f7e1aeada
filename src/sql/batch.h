// Running SQL batches through sqlcmd and reading their output.
#pragma once

#include <string>

#include "shell/app.h"

namespace ferrule {

// The server and instance sqlcmd's -S receives for the current selection.
std::string SqlServerName(App& app);

// Runs a batch text ("|" stands for a line break) on the selected server and
// returns sqlcmd's output lines, each followed by "|". "" when nothing ran.
std::string RunSql(App& app, const std::string& batch, bool logIt);

// The first result set of an output list as records: cells followed by "|",
// rows ended by "~".
std::string ParseSqlTable(const std::string& output, int maxColumns);

// A value spliced into a batch text must not break it into other lines:
// "|", CR and LF are refused with a log line naming what was refused.
bool IsBatchSafe(App& app, const std::string& what, const std::string& value);

}  // namespace ferrule
