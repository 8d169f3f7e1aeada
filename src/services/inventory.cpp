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

namespace {

// The row and why the list would hide it: disabled, no state it knows, or
// a display name that is a resource reference.
struct RowRead {
  ServiceRow row;
  bool disabled = false;
  bool hiddenOtherwise = false;
};

RowRead ReadRow(Host& host, const std::string& name, int state) {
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
  return {{displayName, stateText ? stateText : "", name, imagePath.substr(0, imagePath.find('$')), dependencies},
          start == "4",
          !stateText || StartsWith(displayName, "@")};
}

std::optional<std::vector<ServiceRow>> ReadRows(Host& host, bool disabledServersToo) {
  const auto snapshot = host.p.svc.EnumerateServices();
  if (!snapshot || snapshot->empty()) return std::nullopt;
  std::vector<std::pair<std::string, ServiceRow>> rows;  // with the text they sort by
  for (const ServiceStatusEntry& service : *snapshot) {
    RowRead read = ReadRow(host, service.name, service.state);
    const bool listed = !read.disabled && !read.hiddenOtherwise;
    const bool wanted = disabledServersToo ? IsProductServer(read.row) && !read.hiddenOtherwise : listed;
    if (wanted) rows.emplace_back(ToLower(ServiceRowText(read.row)), std::move(read.row));
  }
  std::stable_sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<ServiceRow> sorted;
  for (auto& [text, row] : rows) sorted.push_back(std::move(row));
  return sorted;
}

}  // namespace

ServiceRow ReadServiceRow(Host& host, const std::string& name, int state, bool* listed) {
  RowRead read = ReadRow(host, name, state);
  *listed = !read.disabled && !read.hiddenOtherwise;
  return std::move(read.row);
}

std::optional<std::vector<ServiceRow>> ReadServiceRows(Host& host) { return ReadRows(host, false); }

std::optional<std::vector<ServiceRow>> ReadProductServerRows(Host& host) { return ReadRows(host, true); }

}  // namespace ferrule
