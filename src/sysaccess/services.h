// Service requests and state checks through the service control manager.
#pragma once

#include <string>

#include "sysaccess/host.h"

namespace ferrule {

inline bool RequestServiceStart(Host& host, const std::string& serviceName) {
  return host.p.svc.StartService(serviceName);
}
inline bool RequestServiceStop(Host& host, const std::string& serviceName) {
  return host.p.svc.StopService(serviceName);
}
inline bool IsServiceRunning(Host& host, const std::string& serviceName) {
  return host.p.svc.QueryServiceState(serviceName) == kServiceRunning;
}
inline bool IsServiceStopped(Host& host, const std::string& serviceName) {
  return host.p.svc.QueryServiceState(serviceName) == kServiceStopped;
}

}  // namespace ferrule
