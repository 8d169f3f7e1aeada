#include "database/checks.h"

#include "common/text.h"
#include "sql/catalogue.h"

namespace ferrule {

namespace {

DatabaseOnServer Read(Host& host, const SqlTarget& target, const std::string& database) {
  LogCheck(host, "database " + database + " on " + (target.server.empty() ? "no server" : target.server));
  return ReadDatabaseOnServer(host, target, database);
}

std::string FileList(const DatabaseOnServer& db) {
  std::string text;
  for (const DatabaseFile& file : db.files) text += (text.empty() ? "" : ", ") + file.path;
  return text;
}

}  // namespace

CheckResult CheckDatabaseOnline(Host& host, const SqlTarget& target, const std::string& database,
                                const std::vector<std::string>& restoredFiles) {
  const DatabaseOnServer db = Read(host, target, database);
  if (!db.answered) return NotChecked("the server did not answer: " + db.error);
  const std::string where = "database " + database + " on " + target.server;
  if (!db.exists) return Failed(where + ": the server does not list it, the restore left nothing");
  if (db.state != "ONLINE") return Failed(where + " is " + db.state + ", not online");
  if (db.files.empty()) return Failed(where + " is online but has no files");
  for (const std::string& restored : restoredFiles) {
    bool found = false;
    for (const DatabaseFile& file : db.files) found = found || EqualsNoCase(file.path, restored);
    if (!found)
      return Failed(where + " holds the files " + FileList(db) + ", not " + restored + ": the restore left nothing");
  }
  return Done(where + " is online, its files " + FileList(db));
}

CheckResult CheckSimpleRecovery(Host& host, const SqlTarget& target, const std::string& database) {
  const DatabaseOnServer db = Read(host, target, database);
  if (!db.answered) return NotChecked("the server did not answer: " + db.error);
  const std::string where = "database " + database + " on " + target.server;
  if (!db.exists) return Failed(where + " is not there");
  if (db.recovery != "SIMPLE") return Failed(where + " uses " + db.recovery + " recovery, not simple");
  return Done(where + " uses simple recovery");
}

CheckResult CheckDatabaseGone(Host& host, const SqlTarget& target, const std::string& database) {
  const DatabaseOnServer db = Read(host, target, database);
  if (!db.answered) return NotChecked("the server did not answer: " + db.error);
  const std::string where = "database " + database + " on " + target.server;
  if (db.exists) return Failed(where + " is still there (" + db.state + ")");
  return Done(where + " is gone");
}

}  // namespace ferrule
