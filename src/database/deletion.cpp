#include "database/deletion.h"

#include <optional>
#include <string>

#include "database/checks.h"
#include "database/maintenance.h"
#include "services/checks.h"
#include "services/removal.h"
#include "shell/log.h"
#include "shell/prechecks.h"
#include "shell/sqlselection.h"
#include "sql/catalogue.h"
#include "sql/databasename.h"

namespace ferrule {

void OnDeleteDatabase(App& app) {
  const std::string database = SelectedDatabase(app);
  if (!RequireSqlServer(app, "Delete database")) return;
  SetStatus(app, kStatusActivity, "Deleting database " + database);
  const MsgAnswer answer =
      app.p.ui.MessageBox("Delete database",
                          "Are you sure you want to delete " + database +
                              "?\r\nThis will also delete everything related to it.",
                          MsgButtons::YesNo, MsgIcon::Question);
  std::optional<DatabaseName> name;
  if (answer == MsgAnswer::Yes && !database.empty()) {
    for (const char* suffix : {"", "_UN", "_UP"}) RemoveServerInstance(app, database + suffix);
    name = DatabaseName::Checked(app, database);
    if (name) DropDatabase(app, *name);
    RefreshDatabaseList(app, true);
  }
  SetStatus(app, kStatusActivity, "Ready...");
  if (answer != MsgAnswer::Yes || database.empty()) return LogResult(app, NotChecked("nothing was deleted"));
  // A refused name reaches no batch, the check's neither.
  if (!name) return LogResult(app, NotChecked("the database name was refused, the server was not asked"));
  CheckResult result = CheckDatabaseGone(app, SqlTargetOf(app), database);
  for (const char* suffix : {"", "_UN", "_UP"}) result = Combine(result, CheckServiceGone(app, database + suffix));
  LogResult(app, result);
}

}  // namespace ferrule
