#include "shell/servicestab.h"

#include "shell/busy.h"
#include "shell/layout.h"

namespace ferrule {

void ListServices(App& app) {
  Ui& ui = app.ui;
  DisableControl(app, kRefreshServices, true);
  if (const std::optional<std::vector<ServiceRow>> rows = ReadServiceRows(app)) {
    ui.ClearRows(kServiceList);
    // A list read anew has no row selected: the service commands must not act
    // on a row the user no longer sees highlighted.
    ForgetSelectedService(app);
    int position = 0;
    for (const ServiceRow& row : *rows)
      ui.InsertRow(kServiceList, position++, {row.displayName, row.state, row.serviceName, row.program},
                   IsProductServer(row) ? kProductServerColour : kDefaultRowColour);
  }
  DisableControl(app, kRefreshServices, false);
}

void ForgetSelectedService(App& app) {
  app.services.selectedRow.reset();
  app.services.selectedIndex = -1;
  DisableControl(app, kStartStopService, true);
  DisableControl(app, kDeinstallService, true);
}

std::optional<ServiceRow> SelectedServiceRow(App& app) {
  const int row = app.ui.SelectedRow(kServiceList);
  if (row < 0 || row != app.services.selectedIndex) ForgetSelectedService(app);
  return app.services.selectedRow;
}

void OnServiceSelected(App& app) {
  Ui& ui = app.ui;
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
