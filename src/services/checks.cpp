#include "services/checks.h"

#include "common/text.h"
#include "product/instances.h"
#include "sysaccess/registry.h"

namespace ferrule {

namespace {

// The Start value of a service that starts on demand.
constexpr char kDemandStart[] = "3";

std::string StateName(int state) {
  switch (state) {
    case kServiceStopped: return "stopped";
    case kServiceStartPending: return "starting";
    case kServiceStopPending: return "stopping";
    case kServiceRunning: return "running";
    case kServicePaused: return "paused";
    default: return "in state " + std::to_string(state);
  }
}

}  // namespace

CheckResult CheckServiceState(Host& host, const std::string& serviceName, bool running) {
  LogCheck(host, "service " + serviceName);
  const std::optional<int> state = host.p.svc.QueryServiceState(serviceName);
  if (!state) return Failed("service " + serviceName + " is not there");
  const int wanted = running ? kServiceRunning : kServiceStopped;
  if (*state != wanted)
    return Failed("service " + serviceName + " is " + StateName(*state) + ", not " + StateName(wanted));
  return Done("service " + serviceName + " is " + StateName(wanted));
}

CheckResult CheckServiceGone(Host& host, const std::string& name) {
  LogCheck(host, "service " + name);
  const auto services = host.p.svc.EnumerateServices();
  if (!services) return NotChecked("the service manager could not be read");
  for (const ServiceStatusEntry& service : *services)
    if (IsServiceOfInstance(service.name, name))
      return Failed("service " + service.name + " is still there (" + StateName(service.state) + ")");
  return Done("service " + name + " is gone");
}

CheckResult CheckInstancesGone(Host& host, const std::string& what, const std::vector<std::string>& names) {
  LogCheck(host, "the server instances of " + what);
  const auto services = host.p.svc.EnumerateServices();
  if (!services) return NotChecked("the service manager could not be read");
  std::vector<std::string> left;
  for (const ServiceStatusEntry& service : *services)
    for (const std::string& name : names)
      if (IsServiceOfInstance(service.name, name)) {
        left.push_back(service.name + " (" + StateName(service.state) + ")");
        break;
      }
  if (!left.empty()) return Failed("still there: " + Joined(left, ", "));
  return Done("no server instance of " + what + " is left");
}

std::optional<std::vector<std::string>> InstancesPresent(Host& host, const std::vector<std::string>& names) {
  const auto services = host.p.svc.EnumerateServices();
  if (!services) return std::nullopt;
  std::vector<std::string> present;
  for (const std::string& name : names)
    for (const ServiceStatusEntry& service : *services)
      if (IsServiceOfInstance(service.name, name)) {
        present.push_back(name);
        break;
      }
  return present;
}

std::optional<std::vector<std::string>> ProductServiceNames(Host& host) {
  const auto services = host.p.svc.EnumerateServices();
  if (!services) return std::nullopt;
  std::vector<std::string> names;
  for (const ServiceStatusEntry& service : *services)
    if (ContainsNoCase(service.name, "dynamicsnavserver")) names.push_back(service.name);
  return names;
}

CheckResult CheckStartTypeManual(Host& host, const std::optional<std::vector<std::string>>& serviceNames) {
  LogCheck(host, "the start type of the product's services");
  if (!serviceNames) return NotChecked("the service manager could not be read");
  if (serviceNames->empty()) return Done("no product service is there to set");
  std::vector<std::string> notManual;
  for (const std::string& name : *serviceNames) {
    const std::string start =
        RegReadValue(host.p, RegRoot::LocalMachine, "SYSTEM\\CurrentControlSet\\Services\\" + name, "Start");
    if (start != kDemandStart) notManual.push_back(name);
  }
  if (!notManual.empty()) return Failed("not set to manual: " + Joined(notManual, ", "));
  return Done("the product's services start manually: " + Joined(*serviceNames, ", "));
}

}  // namespace ferrule
