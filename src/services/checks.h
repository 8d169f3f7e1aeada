// What the service commands leave in the service manager, read back after
// they ran.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "sysaccess/result.h"

namespace ferrule {

// The service is there and runs (running true) or is stopped (false).
CheckResult CheckServiceState(Host& host, const std::string& serviceName, bool running);
// Neither a service of that name nor the server service of that instance is there.
CheckResult CheckServiceGone(Host& host, const std::string& name);
// The services whose name holds "dynamicsnavserver", as the product's
// PowerShell filter "*dynamicsnavserver*" finds them; nothing when the
// service manager cannot be read.
std::optional<std::vector<std::string>> ProductServiceNames(Host& host);
// Each service starts on demand ("manual"); not checked without the names.
CheckResult CheckStartTypeManual(Host& host, const std::optional<std::vector<std::string>>& serviceNames);

}  // namespace ferrule
