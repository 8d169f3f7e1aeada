#include "services/inventory.h"

#include <algorithm>
#include <vector>

#include "common/text.h"
#include "shell/busy.h"
#include "shell/layout.h"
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

ServiceRow ReadServiceRow(App& app, const std::string& name, int state, bool* listed) {
  Platform& p = app.p;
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

std::vector<ServiceRow> ListServices(App& app) {
  Ui& ui = app.p.ui;
  DisableControl(app, kRefreshServices, true);
  std::vector<ServiceRow> servers;
  const auto snapshot = app.p.svc.EnumerateServices();
  if (snapshot && !snapshot->empty()) {
    std::vector<std::pair<std::string, ServiceRow>> rows;  // with the text they sort by
    for (const ServiceStatusEntry& service : *snapshot) {
      bool listed = false;
      ServiceRow row = ReadServiceRow(app, service.name, service.state, &listed);
      if (listed) rows.emplace_back(ToLower(ServiceRowText(row)), std::move(row));
    }
    std::stable_sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    ui.ClearRows(kServiceList);
    // A list read anew has no row selected: the service commands must not act
    // on a row the user no longer sees highlighted.
    ForgetSelectedService(app);
    int position = 0;
    for (const auto& [text, row] : rows) {
      const bool product = IsProductServer(row);
      ui.InsertRow(kServiceList, position++, {row.displayName, row.state, row.serviceName, row.program},
                   product ? kProductServerColour : kDefaultRowColour);
      if (product) servers.push_back(row);
    }
  }
  DisableControl(app, kRefreshServices, false);
  return servers;
}

void ForgetSelectedService(App& app) {
  app.services.selectedRow.reset();
  app.services.selectedIndex = -1;
  DisableControl(app, kStartStopService, true);
  DisableControl(app, kDeinstallService, true);
}

std::optional<ServiceRow> SelectedServiceRow(App& app) {
  const int row = app.p.ui.SelectedRow(kServiceList);
  if (row < 0 || row != app.services.selectedIndex) ForgetSelectedService(app);
  return app.services.selectedRow;
}

void OnServiceSelected(App& app) {
  Ui& ui = app.p.ui;
  const int row = ui.SelectedRow(kServiceList);
  if (row < 0) return ForgetSelectedService(app);
  const ServiceRow selected{ui.RowCell(kServiceList, row, 0), ui.RowCell(kServiceList, row, 1),
                            ui.RowCell(kServiceList, row, 2), ui.RowCell(kServiceList, row, 3), ""};
  app.services.selectedRow = selected;
  app.services.selectedIndex = row;
  ui.SetText(kStartStopService, selected.state == "running" ? "Stop service" : "Start service");
  DisableControl(app, kStartStopService, false);
  DisableControl(app, kDeinstallService, !IsProductServer(selected));
}

void OnRefreshServices(App& app) { ListServices(app); }

void OnTabChanged(App& app) { ListServices(app); }

}  // namespace ferrule
