// What a command needs before it runs any step: the selected SQL Server that
// answers, the installation media that are still there. When one is missing
// the command says so once (a log line, a box, the failed result) and runs
// nothing.
#pragma once

#include "shell/app.h"

namespace ferrule {

bool RequireSqlServer(App& app, const std::string& caption);
// Media that were never chosen are the command's own case; media chosen and
// gone since are missing.
bool RequireMediaFolder(App& app, const std::string& caption);

}  // namespace ferrule
