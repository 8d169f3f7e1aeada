#include "sysaccess/services.h"

namespace ferrule {

bool WaitForServiceState(Host& host, const std::string& serviceName, int state, int maxLooks,
                         const std::string& message) {
  for (int looks = 0;; ++looks) {
    host.p.sys.Sleep(1000);
    if (looks >= maxLooks) {
      LogLine(host, message);
      return false;
    }
    if (host.p.svc.QueryServiceState(serviceName) == state) return true;
  }
}

}  // namespace ferrule
