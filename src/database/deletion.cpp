#include "database/deletion.h"

#include <optional>
#include <string>

#include "database/maintenance.h"
#include "services/removal.h"
#include "shell/log.h"
#include "shell/sqlselection.h"
#include "sql/catalogue.h"
#include "sql/databasename.h"

namespace ferrule {

void OnDeleteDatabase(App& app) {
  const std::string database = SelectedDatabase(app);
  SetStatus(app, kStatusActivity, "Deleting database " + database);
  const MsgAnswer answer =
      app.p.ui.MessageBox("Delete database",
                          "Are you sure you want to delete " + database +
                              "?\r\nThis will also delete everything related to it.",
                          MsgButtons::YesNo, MsgIcon::Question);
  if (answer == MsgAnswer::Yes && !database.empty()) {
    for (const char* suffix : {"", "_UN", "_UP"}) RemoveServerInstance(app, database + suffix);
    if (const std::optional<DatabaseName> name = DatabaseName::Checked(app, database)) DropDatabase(app, *name);
    RefreshDatabaseList(app, true);
  }
  SetStatus(app, kStatusActivity, "Ready...");
}

}  // namespace ferrule
