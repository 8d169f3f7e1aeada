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
// No service of any of the instances is there; what: whose instances they are.
CheckResult CheckInstancesGone(Host& host, const std::string& what, const std::vector<std::string>& names);
// Those of the instances whose service is there, from one read of the
// service manager; nothing when it cannot be read.
std::optional<std::vector<std::string>> InstancesPresent(Host& host, const std::vector<std::string>& names);
// The services whose name holds "dynamicsnavserver", as the product's
// PowerShell filter "*dynamicsnavserver*" finds them; nothing when the
// service manager cannot be read.
std::optional<std::vector<std::string>> ProductServiceNames(Host& host);
// Each service starts on demand ("manual"); not checked without the names.
CheckResult CheckStartTypeManual(Host& host, const std::optional<std::vector<std::string>>& serviceNames);

}  // namespace ferrule
