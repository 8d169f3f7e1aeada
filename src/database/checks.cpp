#include "database/checks.h"

#include <algorithm>

#include "common/quote.h"
#include "common/text.h"
#include "sql/catalogue.h"
#include "sql/discovery.h"
#include "sysaccess/process.h"

namespace ferrule {

namespace {

DatabaseOnServer Read(Host& host, const SqlTarget& target, const std::string& database) {
  LogCheck(host, "database " + database + " on " + (target.server.empty() ? "no server" : target.server));
  return ReadDatabaseOnServer(host, target, database);
}

std::string FileList(const DatabaseOnServer& db) {
  std::vector<std::string> paths;
  for (const DatabaseFile& file : db.files) paths.push_back(file.path);
  return Joined(paths, ", ");
}

// The column of the user table that holds the Windows SIDs.
std::string UserSidColumn(const std::string& userTable) {
  return userTable == "Windows Login" ? "SID" : "Windows Security ID";
}

// "select count(*) as [Users] from [db].[dbo].[table]", with the SID's
// condition when sid is given.
std::string UserCountQuery(const DatabaseName& database, const std::string& userTable, const std::string& sid) {
  std::string query = "select count(*) as [Users] from " + database.identifier() + ".[dbo]." + SqlIdentifier(userTable);
  if (!sid.empty()) query += " where " + SqlIdentifier(UserSidColumn(userTable)) + " = " + SqlLiteral(sid);
  return query;
}

// The count a user query answers, or why the server gave none.
struct Count {
  bool answered = false;
  long value = 0;
  std::string error;
};
Count CountUsers(Host& host, const SqlTarget& target, const DatabaseName& database, const std::string& userTable,
                 const std::string& sid) {
  const std::vector<std::string> output = RunSql(host, target, UserCountQuery(database, userTable, sid), false);
  Count count;
  count.answered = SqlAnswered(output);
  if (!count.answered) count.error = SqlErrorText(output);
  else count.value = std::atol(FirstCell(ParseSqlTable(output, 1)).c_str());
  return count;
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

CheckResult CheckProductTables(Host& host, const SqlTarget& target, const DatabaseName& database) {
  LogCheck(host, "the product's tables in database " + database.text());
  const std::vector<std::string> output = RunSql(
      host, target, "USE " + database.identifier() + "|select databaseversionno from [$ndo$dbproperty]|go|", false);
  const std::string where = "database " + database.text() + " on " + target.server;
  if (!SqlAnswered(output)) {
    const std::string error = SqlErrorText(output);
    const std::vector<int> errors = SqlErrorNumbers(output);
    if (std::find(errors.begin(), errors.end(), kSqlInvalidObjectName) != errors.end())
      return Failed(where + " holds none of the product's tables: the import left it empty");
    return NotChecked("the server did not answer: " + error);
  }
  const std::string version = FirstCell(ParseSqlTable(output, 1));
  if (version.empty()) return Failed(where + " names no version of the product");
  return Done(where + " holds the product's tables of version " + version);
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

CheckResult CheckWindowsUser(Host& host, const SqlTarget& target, const DatabaseName& database,
                             const std::string& account, const std::string& sid, const std::string& userTable) {
  LogCheck(host, "the user " + account + " of database " + database.text() + " on " + target.server);
  const std::vector<std::string> admins = ListSysAdmins(host, target, false);
  bool admin = false;
  for (const std::string& name : admins) admin = admin || EqualsNoCase(name, account);
  const CheckResult login = admin ? Done("login " + account + " is a system administrator of " + target.server)
                                  : Failed("login " + account + " is not a system administrator of " + target.server);
  if (userTable.empty())
    return Combine(login, Failed("the version of database " + database.text() + " names no user table, no user was added"));
  if (sid.empty()) return Combine(login, NotChecked("the SID of " + account + " is not known"));
  const Count count = CountUsers(host, target, database, userTable, sid);
  if (!count.answered) return Combine(login, NotChecked("the server did not answer: " + count.error));
  const std::string where = "table " + userTable + " of database " + database.text();
  return Combine(login, count.value > 0 ? Done(where + " holds " + account + " (" + sid + ")")
                                        : Failed(where + " holds no user with the SID " + sid + " of " + account));
}

CheckResult CheckNoUsers(Host& host, const SqlTarget& target, const DatabaseName& database,
                         const std::string& userTable) {
  LogCheck(host, "the users of database " + database.text() + " on " + target.server);
  if (userTable.empty())
    return Failed("the version of database " + database.text() + " names no user table, nothing was deleted");
  const Count count = CountUsers(host, target, database, userTable, "");
  if (!count.answered) return NotChecked("the server did not answer: " + count.error);
  const std::string where = "table " + userTable + " of database " + database.text();
  if (count.value > 0) return Failed(where + " still holds " + std::to_string(count.value) + " users");
  return Done(where + " holds no user");
}

CheckResult CheckExtendedProcedures(Host& host, const SqlTarget& target, const std::string& library) {
  LogCheck(host, "the extended stored procedures on " + target.server);
  const char* const names[] = {"xp_ndo_enumusergroups", "xp_ndo_enumusersids"};
  const std::vector<std::string> output =
      RunSql(host, target,
             std::string("select name, dll_name from master.sys.extended_procedures where name in (") +
                 SqlLiteral(names[0]) + ", " + SqlLiteral(names[1]) + ")",
             false);
  if (!SqlAnswered(output)) return NotChecked("the server did not answer: " + SqlErrorText(output));
  const SqlTable rows = ParseSqlTable(output, 2);
  CheckResult result;
  for (const char* name : names) {
    std::string registered;
    for (const SqlRow& row : rows)
      if (row.size() == 2 && EqualsNoCase(row[0], name)) registered = row[1];
    const CheckResult one =
        registered.empty() ? Failed(std::string(name) + " is not registered on " + target.server)
        : !EqualsNoCase(registered, library)
            ? Failed(std::string(name) + " is registered with " + registered + ", not " + library)
            : Done(std::string(name) + " is registered with " + library);
    result = result.text.empty() ? one : Combine(result, one);
  }
  if (result.outcome == Outcome::Done && !IsFileReadable(host, library))
    return Failed("the procedures are registered with " + library + ", which is not there");
  return result;
}

}  // namespace ferrule
