#include "database/deletion.h"

#include <optional>
#include <string>

#include "common/text.h"
#include "database/checks.h"
#include "database/maintenance.h"
#include "product/instances.h"
#include "product/prechecks.h"
#include "services/checks.h"
#include "services/removal.h"
#include "sql/databasename.h"

namespace ferrule {

CommandOutcome DeleteDatabase(Host& host, const Request& request) {
  const std::string& database = request.database;
  // The instances the program made for the database carry its name as an
  // instance name is made of it: every credential type's, shortened or whole.
  const std::vector<std::string> names = InstanceNamesOfId(database);
  if (auto missing = MissingSqlServer(host, request.sql, "Delete database")) return {*missing};
  SetStatus(host, kStatusActivity, "Deleting database " + database);
  const MsgAnswer answer = AskUser(host, request.answers.deleteConfirmed, "Delete database",
                                   "Are you sure you want to delete " + database +
                                       "?\r\nThis will also delete everything related to it.",
                                   MsgButtons::YesNo, MsgIcon::Question);
  std::optional<DatabaseName> name;
  const bool confirmed = answer == MsgAnswer::Yes && !database.empty();
  if (confirmed) {
    const std::vector<std::string> instances = InstancesPresent(host, names).value_or(std::vector<std::string>{});
    LogLine(host, "Server instances of database " + database + ": " +
                      (instances.empty() ? std::string("none") : Joined(instances, ", ")));
    for (const std::string& instance : instances) RemoveServerInstance(host, request.sql, instance);
    name = DatabaseName::Checked(host, database);
    if (name) DropDatabase(host, request.sql, *name);
  }
  SetStatus(host, kStatusActivity, "Ready...");
  if (!confirmed) return {Failed("nothing was deleted, the deletion was not confirmed")};
  // A refused name reaches no batch, the check's neither.
  if (!name) return {Failed("the database name was refused, nothing was deleted"), true, true};
  CheckResult result = CheckDatabaseGone(host, request.sql, database);
  result = Combine(result, CheckInstancesGone(host, "database " + database, names));
  return {result, true, true};
}

}  // namespace ferrule
