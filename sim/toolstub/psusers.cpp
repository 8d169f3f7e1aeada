// The product's user cmdlets, on the User, Access Control and User Property
// tables of the database the instance uses (the SQL Server state): a
// Windows user is a User row with the account's SID, a permission set an
// Access Control row of that user. A database the machine does not have
// they cannot tell about: they answer nothing and keep nothing.

#include <windows.h>
#include <sddl.h>

#include <cstdio>

#include "journal.h"
#include "machine.h"
#include "profile.h"
#include "pscmdlets.h"
#include "text.h"

namespace sim {

namespace {

const char kNoDate[] = "1753-01-01 00:00:00.000";
const char kNullGuid[] = "00000000-0000-0000-0000-000000000000";

std::string NewGuid() {
  char text[40];
  const unsigned long long a = RandomBits(), b = RandomBits();
  std::snprintf(text, sizeof text, "%08llX-%04llX-4%03llX-%04llX-%012llX", a & 0xFFFFFFFF, (a >> 32) & 0xFFFF,
                (a >> 48) & 0xFFF, 0x8000 | (b & 0x3FFF), (b >> 14) & 0xFFFFFFFFFFFF);
  return text;
}

// The account's SID as Windows looks it up; "" for an account it does not
// know. The built-in accounts go by the machine's language (profile.h),
// which Wine's own lookup does not follow.
std::string SidOf(const std::string& account) {
  if (IsForeignAccountName(account)) return "";
  if (const std::string builtin = SidOfAccountName(account); !builtin.empty()) return builtin;
  BYTE sid[SECURITY_MAX_SID_SIZE];
  DWORD sidSize = sizeof sid, domainSize = 256;
  wchar_t domain[256];
  SID_NAME_USE use;
  if (!LookupAccountNameW(nullptr, Wide(account).c_str(), sid, &sidSize, domain, &domainSize, &use)) return "";
  wchar_t* text = nullptr;
  if (!ConvertSidToStringSidW(sid, &text)) return "";
  std::string out = Utf8(text);
  LocalFree(text);
  return out;
}

std::string CellOf(const std::vector<std::string>& row, const std::string& column) {
  for (size_t i = 1; i < row.size(); ++i) {
    const size_t eq = row[i].find('=');
    if (eq != std::string::npos && SameText(row[i].substr(0, eq), column)) return row[i].substr(eq + 1);
  }
  return "";
}

// A row of the table with the values given for the columns the database's
// release has ("" for the others).
std::vector<std::string> NewRow(const DbTable& table, const std::vector<std::pair<std::string, std::string>>& values) {
  std::vector<std::string> row{table.name};
  for (const std::string& column : table.columns) {
    std::string value;
    for (const auto& [name, v] : values)
      if (SameText(name, column)) value = v;
    row.push_back(column + "=" + value);
  }
  return row;
}

// The instance's database, when it answers and the machine has it.
bool UsersDatabase(PsRun& run, const PsCall& call, const std::string& cmdlet, const std::string& statement,
                   NavInstance& instance, NavDatabase& db) {
  instance = FindNavInstance(call.Value("serverinstance"));
  if (!InstanceAnswers(run, instance, cmdlet, statement)) return false;
  return OpenNavDatabase(instance, db) && db.database && db.database->FindTable("User");
}

const std::vector<std::string>* UserOfSid(const Database& db, const std::string& sid) {
  for (const auto& row : db.rows)
    if (SameText(row[0], "User") && SameText(CellOf(row, "Windows Security ID"), sid)) return &row;
  return nullptr;
}

bool KnownAccount(PsRun& run, const std::string& account, const std::string& sid, const std::string& cmdlet,
                  const std::string& statement) {
  if (!sid.empty()) return true;
  run.Error(cmdlet, "The Windows account '" + account + "' cannot be found.", statement,
            "InvalidArgument: (:) [" + cmdlet + "], NavCommandException",
            "MicrosoftDynamicsNavServer,Microsoft.Dynamics.Nav.Management.Cmdlets." + cmdlet);
  return false;
}

}  // namespace

void NewServerUser(PsRun& run, const PsCall& call, const std::string& statement) {
  const std::string cmdlet = "New-NAVServerUser";
  const std::string account = call.Value("windowsaccount");
  if (account.empty() || call.Has("username") || call.Has("tenant")) {
    NoteNoRule(statement);
    return;
  }
  NavInstance instance;
  NavDatabase db;
  if (!UsersDatabase(run, call, "New-NAVServerUser", statement, instance, db)) return;
  const std::string sid = SidOf(account);
  if (!KnownAccount(run, account, sid, cmdlet, statement)) return;
  if (UserOfSid(*db.database, sid)) {
    run.Error(cmdlet, "The user with the Windows account '" + account + "' already exists.", statement,
              "InvalidOperation: (:) [" + cmdlet + "], NavCommandException",
              instance.service + ",Microsoft.Dynamics.Nav.Management.Cmdlets.NewNavServerUser");
    return;
  }
  const std::string id = NewGuid();
  db.database->rows.push_back(NewRow(*db.database->FindTable("User"),
                                     {{"User Security ID", id}, {"User Name", Upper(account)},
                                      {"Full Name", call.Value("fullname")}, {"State", "0"}, {"Expiry Date", kNoDate},
                                      {"Windows Security ID", sid}, {"Change Password", "0"}, {"License Type", "0"},
                                      {"Authentication Email", call.Value("authenticationemail")}}));
  if (const DbTable* property = db.database->FindTable("User Property"))
    db.database->rows.push_back(NewRow(*property, {{"User Security ID", id}, {"WebServices Key Expiry Date", kNoDate}}));
  SaveNavDatabase(db);
}

void NewServerUserPermissionSet(PsRun& run, const PsCall& call, const std::string& statement) {
  const std::string cmdlet = "New-NAVServerUserPermissionSet";
  const std::string account = call.Value("windowsaccount");
  const std::string set = call.Value("permissionsetid");
  if (account.empty() || set.empty() || call.Has("username") || call.Has("sid") || call.Has("tenant")) {
    NoteNoRule(statement);
    return;
  }
  NavInstance instance;
  NavDatabase db;
  if (!UsersDatabase(run, call, "New-NAVServerUserPermissionSet", statement, instance, db)) return;
  const std::string sid = SidOf(account);
  if (!KnownAccount(run, account, sid, cmdlet, statement)) return;
  const std::vector<std::string>* user = UserOfSid(*db.database, sid);
  if (!user) {
    run.Error(cmdlet, "The user with the Windows account '" + account + "' does not exist.", statement,
              "ObjectNotFound: (:) [" + cmdlet + "], NavCommandException",
              instance.service + ",Microsoft.Dynamics.Nav.Management.Cmdlets.NewNavServerUserPermissionSet");
    return;
  }
  const std::string id = CellOf(*user, "User Security ID");
  const std::string company = call.Value("companyname");
  for (const auto& row : db.database->rows)
    if (SameText(row[0], "Access Control") && SameText(CellOf(row, "User Security ID"), id) &&
        SameText(CellOf(row, "Role ID"), set) && SameText(CellOf(row, "Company Name"), company)) {
      run.Error(cmdlet, "The permission set '" + set + "' is already assigned to the user.", statement,
                "InvalidOperation: (:) [" + cmdlet + "], NavCommandException",
                instance.service + ",Microsoft.Dynamics.Nav.Management.Cmdlets.NewNavServerUserPermissionSet");
      return;
    }
  db.database->rows.push_back(NewRow(*db.database->FindTable("Access Control"),
                                     {{"User Security ID", id}, {"Role ID", Upper(set)}, {"Company Name", company},
                                      {"Scope", "0"}, {"App ID", kNullGuid}}));
  SaveNavDatabase(db);
}

// Get-NAVServerUser I | Remove-NAVServerUser I -Force: every user goes,
// with its permissions and properties.
void RemoveServerUsers(PsRun& run, const PsCall& get, const PsCall& remove, const std::string& statement) {
  if (!remove.Switch("force") || remove.Has("windowsaccount") || remove.Has("username") || remove.Has("sid") ||
      get.Has("tenant") || !SameText(FindNavInstance(get.Value("serverinstance")).name,
                                     FindNavInstance(remove.Value("serverinstance")).name)) {
    NoteNoRule(statement);
    return;
  }
  NavInstance instance;
  NavDatabase db;
  if (!UsersDatabase(run, get, "Get-NAVServerUser", statement, instance, db)) return;
  std::erase_if(db.database->rows, [](const std::vector<std::string>& row) {
    return SameText(row[0], "User") || SameText(row[0], "Access Control") || SameText(row[0], "User Property");
  });
  SaveNavDatabase(db);
}

}  // namespace sim
