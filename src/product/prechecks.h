// What a command needs before it runs any step: the selected SQL Server that
// answers, the installation media that are still there. When one is missing
// the command says so once (a log line and a box) and runs nothing; its
// result is the failure these give.
#pragma once

#include <optional>
#include <string>

#include "product/media.h"
#include "sql/batch.h"
#include "sysaccess/result.h"

namespace ferrule {

std::optional<CheckResult> MissingSqlServer(Host& host, const SqlTarget& target, const std::string& caption);
// Media that were never chosen are the command's own case; media chosen and
// gone since are missing.
std::optional<CheckResult> MissingMediaFolder(Host& host, const Media& media, const std::string& caption);

}  // namespace ferrule
