#include "database/deletion.h"

#include <optional>
#include <string>

#include "database/checks.h"
#include "database/maintenance.h"
#include "product/instances.h"
#include "product/prechecks.h"
#include "services/checks.h"
#include "services/removal.h"
#include "sql/databasename.h"

namespace ferrule {

namespace {

// The credential types whose instances go with their database; one for
// Azure AD sign-in stays.
constexpr const char* kInstanceSuffixes[] = {"", "_UN", "_UP"};

}  // namespace

CommandOutcome DeleteDatabase(Host& host, const Request& request) {
  const std::string& database = request.database;
  // The instances the program made for the database carry its name as an
  // instance name is made of it.
  const std::string instance = SanitizeInstanceName(database);
  if (auto missing = MissingSqlServer(host, request.sql, "Delete database")) return {*missing};
  SetStatus(host, kStatusActivity, "Deleting database " + database);
  const MsgAnswer answer = AskUser(host, request.answers.deleteConfirmed, "Delete database",
                                   "Are you sure you want to delete " + database +
                                       "?\r\nThis will also delete everything related to it.",
                                   MsgButtons::YesNo, MsgIcon::Question);
  std::optional<DatabaseName> name;
  const bool confirmed = answer == MsgAnswer::Yes && !database.empty();
  if (confirmed) {
    for (const char* suffix : kInstanceSuffixes) RemoveServerInstance(host, request.sql, instance + suffix);
    name = DatabaseName::Checked(host, database);
    if (name) DropDatabase(host, request.sql, *name);
  }
  SetStatus(host, kStatusActivity, "Ready...");
  if (!confirmed) return {NotChecked("nothing was deleted")};
  // A refused name reaches no batch, the check's neither.
  if (!name) return {NotChecked("the database name was refused, the server was not asked"), true, true};
  CheckResult result = CheckDatabaseGone(host, request.sql, database);
  for (const char* suffix : kInstanceSuffixes) result = Combine(result, CheckServiceGone(host, instance + suffix));
  return {result, true, true};
}

}  // namespace ferrule
