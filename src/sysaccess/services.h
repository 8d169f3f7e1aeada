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

// Waits for a service to reach a state (kServiceRunning, kServiceStopped):
// a pause of a second, then a look, up to maxLooks looks; when the state has
// not come by then, the message goes into the log after one more pause.
// False in that case.
bool WaitForServiceState(Host& host, const std::string& serviceName, int state, int maxLooks,
                         const std::string& message);

}  // namespace ferrule
