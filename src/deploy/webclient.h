// "Copy Web Client": the product's web client for the installation ID's
// server instance, published in IIS with its SSL binding and shortcut.
#pragma once

#include "product/request.h"
#include "sysaccess/result.h"

namespace ferrule {

CheckResult CopyWebClient(Host& host, const Request& request);

}  // namespace ferrule
