#include "services/inventory.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "common/text.h"
#include "sysaccess/registry.h"

namespace ferrule {

namespace {

const char* StateText(int state) {
  switch (state) {
    case kServiceStopped: return "stopped";
    case kServiceStartPending: return "start pending";
    case kServiceStopPending: return "stop pending";
    case kServiceRunning: return "running";
    case kServiceContinuePending: return "continue pending";
    case kServicePausePending: return "pause pending";
    case kServicePaused: return "paused";
    default: return nullptr;
  }
}

}  // namespace

bool IsProductServer(const ServiceRow& row) { return ContainsNoCase(row.program, "microsoft.dynamics.nav.server.exe"); }

std::string ServiceRowText(const ServiceRow& row) {
  // Each dependency is a field of its own; the value already ends each with a line feed.
  return row.displayName + "\n" + row.state + "\n" + row.serviceName + "\n" + row.program + "\n" + row.dependencies +
         (EndsWith(row.dependencies, "\n") ? "" : "\n");
}

ServiceRow ReadServiceRow(Host& host, const std::string& name, int state, bool* listed) {
  Platform& p = host.p;
  const std::string key = "SYSTEM\\CurrentControlSet\\Services\\" + name;
  const std::string start = RegReadValue(p, RegRoot::LocalMachine, key, "Start");
  const std::string dependencies = RegReadValue(p, RegRoot::LocalMachine, key, "DependOnService");
  std::string imagePath, displayName;
  if (!start.empty()) {
    imagePath = RegReadValue(p, RegRoot::LocalMachine, key, "ImagePath");
    displayName = RegReadValue(p, RegRoot::LocalMachine, key, "displayname");
  }
  if (displayName.empty()) displayName = name;
  const char* stateText = StateText(state);
  *listed = start != "4" && stateText && !StartsWith(displayName, "@");
  return {displayName, stateText ? stateText : "", name, imagePath.substr(0, imagePath.find('$')), dependencies};
}

std::optional<std::vector<ServiceRow>> ReadServiceRows(Host& host) {
  const auto snapshot = host.p.svc.EnumerateServices();
  if (!snapshot || snapshot->empty()) return std::nullopt;
  std::vector<std::pair<std::string, ServiceRow>> rows;  // with the text they sort by
  for (const ServiceStatusEntry& service : *snapshot) {
    bool listed = false;
    ServiceRow row = ReadServiceRow(host, service.name, service.state, &listed);
    if (listed) rows.emplace_back(ToLower(ServiceRowText(row)), std::move(row));
  }
  std::stable_sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<ServiceRow> sorted;
  for (auto& [text, row] : rows) sorted.push_back(std::move(row));
  return sorted;
}

}  // namespace ferrule
