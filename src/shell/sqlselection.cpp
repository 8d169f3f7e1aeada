#include "shell/sqlselection.h"

#include <algorithm>

#include "common/text.h"
#include "shell/layout.h"
#include "sql/catalogue.h"
#include "sql/discovery.h"
#include "shell/form.h"

namespace ferrule {

void RefreshDatabaseList(App& app, bool force) {
  Ui& ui = app.ui;
  SetStatus(app, kStatusActivity, "Reading list of databases");
  const std::string id = ui.GetText(kInstallationId);
  const std::string selection = ui.GetText(kSqlInstance);
  if (force || selection != app.sql.lastReadSelection) {
    app.sql.lastReadSelection = selection;
    const std::vector<std::string> names = ListDatabases(app, SqlTargetOf(app));
    ui.ClearItems(kInstallationId);
    ui.ClearRows(kDatabaseList);
    int position = 0;
    for (const std::string& name : names) {
      if (name.empty()) continue;
      ui.AddItem(kInstallationId, name);
      ui.InsertRow(kDatabaseList, position++, {name}, kDefaultRowColour);
    }
  }
  ui.SetText(kInstallationId, id);
}

void ConnectToSqlServer(App& app) {
  Ui& ui = app.ui;
  ui.ClearItems(kSqlInstance);
  // Asked with the list empty, a name left from an earlier connect would
  // make the server "COMPUTER\", which no server answers: it is forgotten first.
  app.sql.defaultInstanceName.clear();
  const SqlDiscovery found = DiscoverSqlServers(app, SqlTargetOf(app));
  app.sql.instances = found.instances;
  app.sql.defaultInstanceName = found.defaultInstance;
  const SqlInstance& highest = found.highest;
  if (!app.sql.instances.empty()) {
    for (const std::string& instance : app.sql.instances) {
      ui.AddItem(kSqlInstance, instance);
      if (ToLower(instance) == ToLower(highest.name)) {
        ui.SelectItem(kSqlInstance, ui.ItemCount(kSqlInstance) - 1);
        LogLine(app, instance + " selected as defaultinstance");
      }
    }
    RefreshDatabaseList(app, true);
  }
  ui.AddItem(kSqlInstance, kSelectManually);
}

void OnSqlInstanceSelected(App& app) {
  Ui& ui = app.ui;
  if (ToLower(ui.GetText(kSqlInstance)) == kSelectManually) {
    const std::string answer = ui.InputPrompt("Ferrule", "Please enter the servername (and serverinstance) you want to connect to",
                                              app.p.sys.GetEnv("computername"));
    // Cancelled or refused: the selection is still the manual-entry item,
    // which names no server; reading databases from it would empty both lists.
    if (answer.empty()) return;
    LogLine(app, answer);
    if (!IsPlainServerName(answer)) {
      LogLine(app, "A server name cannot hold blanks, quotes or \"|\"; nothing was changed");
      return;
    }
    const int selected = ui.SelectedItem(kSqlInstance);
    ui.SetItemText(kSqlInstance, selected, answer + " <manual>");
    ui.SelectItem(kSqlInstance, selected);
    if (!IsSysAdmin(app, SqlTargetOf(app))) {
      ui.RemoveItem(kSqlInstance, selected);
      LogLine(app, "You are not a SysAdmin on this server!");
      ui.SelectItem(kSqlInstance, 0);
    }
    ui.AddItem(kSqlInstance, "<Select manually>");
  }
  LogLine(app, SqlServerName(app));
  RefreshDatabaseList(app, false);
}

}  // namespace ferrule
