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

bool IsProductServerRow(const std::string& row) {
  return ToLower(row).find("microsoft.dynamics.nav.server.exe") != std::string::npos;
}

}  // namespace

std::string ServiceRowText(App& app, const std::string& name, int state, bool* listed) {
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
  const std::string program = imagePath.substr(0, imagePath.find('$'));
  // Each dependency is a field of its own; the value already ends each with a line feed.
  return displayName + "\n" + (stateText ? stateText : "") + "\n" + name + "\n" + program + "\n" + dependencies +
         (EndsWith(dependencies, "\n") ? "" : "\n");
}

std::string ListServices(App& app) {
  Ui& ui = app.p.ui;
  DisableControl(app, kRefreshServices, true);
  std::string result;
  const auto snapshot = app.p.svc.EnumerateServices();
  if (snapshot && !snapshot->empty()) {
    std::vector<std::string> rows;
    for (const ServiceStatusEntry& service : *snapshot) {
      bool listed = false;
      std::string row = ServiceRowText(app, service.name, service.state, &listed);
      if (listed) rows.push_back(std::move(row));
    }
    std::stable_sort(rows.begin(), rows.end(),
                     [](const std::string& a, const std::string& b) { return ToLower(a) < ToLower(b); });
    ui.ClearRows(kServiceList);
    // A list read anew has no row selected: the service commands must not act
    // on a row the user no longer sees highlighted.
    ForgetSelectedService(app);
    int position = 0;
    for (const std::string& row : rows) {
      std::vector<std::string> fields = Split(row, "\n");
      fields.resize(4);
      const bool product = IsProductServerRow(row);
      ui.InsertRow(kServiceList, position++, fields, product ? kProductServerColour : kDefaultRowColour);
      if (product) result += row + "|";
    }
  }
  DisableControl(app, kRefreshServices, false);
  return result;
}

void ForgetSelectedService(App& app) {
  app.services.selectedRow.clear();
  app.services.selectedIndex = -1;
  DisableControl(app, kStartStopService, true);
  DisableControl(app, kDeinstallService, true);
}

std::string SelectedServiceRow(App& app) {
  const int row = app.p.ui.SelectedRow(kServiceList);
  if (row < 0 || row != app.services.selectedIndex) ForgetSelectedService(app);
  return app.services.selectedRow;
}

void OnServiceSelected(App& app) {
  Ui& ui = app.p.ui;
  const int row = ui.SelectedRow(kServiceList);
  if (row < 0) return ForgetSelectedService(app);
  std::string text;
  for (int column = 0; column < 4; ++column) text += ui.RowCell(kServiceList, row, column) + "|";
  app.services.selectedRow = text;
  app.services.selectedIndex = row;
  ui.SetText(kStartStopService, ToLower(text).find("running") != std::string::npos ? "Stop service" : "Start service");
  DisableControl(app, kStartStopService, false);
  DisableControl(app, kDeinstallService, !IsProductServerRow(text));
}

void OnRefreshServices(App& app) { ListServices(app); }

void OnTabChanged(App& app) { ListServices(app); }

}  // namespace ferrule
