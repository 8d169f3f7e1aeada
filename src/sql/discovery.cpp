#include "sql/discovery.h"

#include "common/text.h"
#include "services/requests.h"
#include "shell/layout.h"
#include "shell/log.h"
#include "sql/batch.h"
#include "sql/catalogue.h"
#include "sysaccess/registry.h"
#include "sysaccess/versioninfo.h"

namespace ferrule {

namespace {

constexpr char kServicesKey[] = "SYSTEM\\CurrentControlSet\\Services\\";
constexpr char kSelectManually[] = "<select manually>";

// The program file of a service image path: up to the first ".exe", unquoted.
std::string ProgramFileOf(const std::string& imagePath) {
  const std::size_t exe = imagePath.find(".exe");
  std::string program = exe == std::string::npos ? imagePath : imagePath.substr(0, exe);
  program += ".exe";
  const std::size_t b = program.find_first_not_of('"');
  const std::size_t e = program.find_last_not_of('"');
  return b == std::string::npos ? "" : program.substr(b, e - b + 1);
}

}  // namespace

std::string FindSqlInstances(App& app, const std::string& pattern, InstanceSearch mode) {
  Platform& p = app.p;
  std::string list, highestName, greatest;
  for (int i = 0;; ++i) {
    const std::string service = RegEnumSubKey(p, RegRoot::LocalMachine, kServicesKey, i);
    if (service.empty()) break;
    const std::string key = kServicesKey + service;
    for (int v = 0;; ++v) {
      const std::string valueName = RegEnumValueName(p, RegRoot::LocalMachine, key, v);
      if (valueName.empty()) break;
      if (ToLower(valueName) != "displayname") continue;
      const std::string displayName = RegReadValue(p, RegRoot::LocalMachine, key, valueName);
      const std::size_t open = displayName.find('(');
      const std::size_t close = open == std::string::npos ? open : displayName.find(')', open);
      if (!ContainsNoCase(displayName, pattern) || close == std::string::npos) continue;
      const std::string instance = displayName.substr(open + 1, close - open - 1);
      const std::string program = ProgramFileOf(RegReadValue(p, RegRoot::LocalMachine, key, "ImagePath"));
      const std::string version = ReadFileVersionInfo(app, program, 1, false);
      if (IsServiceRunning(app, service)) {
        list += instance + "|";
        if (mode == InstanceSearch::List) LogLine(app, "Found running SQL Server service " + instance);
        if (version > greatest) {
          greatest = version;
          highestName = instance;
        }
      } else if (mode == InstanceSearch::Highest) {
        LogLine(app, "SQL SERVER SERVICE " + ToUpper(instance) + " NOT RUNNING");
      }
    }
  }
  return mode == InstanceSearch::List ? list : highestName + "|" + greatest;
}

void ConnectToSqlServer(App& app) {
  Ui& ui = app.p.ui;
  ui.ClearItems(kSqlInstance);
  app.sql.instanceList = FindSqlInstances(app, "SQL Server (", InstanceSearch::List);
  const std::string highest = FindSqlInstances(app, "SQL Server (", InstanceSearch::Highest);
  LogLine(app, "Highest SQL Server Version: " + highest);
  if (app.sql.instanceList.empty()) {
    LogLine(app, "NO RUNNING SQL SERVER FOUND!");
  } else {
    // Asked with the list empty, a name left from an earlier connect would
    // make the server "COMPUTER\", which no server answers: forget it first.
    app.sql.defaultInstanceName.clear();
    app.sql.defaultInstanceName =
        ReplaceAll(ParseSqlTable(RunSql(app, "select @@ServiceName", true), 1), "|~", "");
    if (!app.sql.defaultInstanceName.empty() &&
        ToLower(app.sql.instanceList).find(ToLower(app.sql.defaultInstanceName)) != std::string::npos)
      LogLine(app, "Default Instance: " + app.sql.defaultInstanceName);
    else
      LogLine(app, "Default instance not found");
    const std::string highestName = ListField(highest, 0);
    for (const std::string& instance : ListItems(app.sql.instanceList)) {
      ui.AddItem(kSqlInstance, instance);
      if (ToLower(instance) == ToLower(highestName)) {
        ui.SelectItem(kSqlInstance, ui.ItemCount(kSqlInstance) - 1);
        LogLine(app, instance + " selected as defaultinstance");
      }
    }
    RefreshDatabaseList(app, true);
  }
  ui.AddItem(kSqlInstance, kSelectManually);
}

namespace {

// A server name goes onto sqlcmd's command line: nothing that could end the
// argument or start another one.
bool IsPlainServerName(const std::string& name) {
  for (unsigned char c : name)
    if (c <= ' ' || c == '"' || c == '|' || c == 0x7F) return false;
  return true;
}

}  // namespace

void OnSqlInstanceSelected(App& app) {
  Ui& ui = app.p.ui;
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
    if (!IsSysAdmin(app)) {
      ui.RemoveItem(kSqlInstance, selected);
      LogLine(app, "You are not a SysAdmin on this server!");
      ui.SelectItem(kSqlInstance, 0);
    }
    ui.AddItem(kSqlInstance, "<Select manually>");
  }
  LogLine(app, SqlServerName(app));
  RefreshDatabaseList(app, false);
}

std::string ListSysAdmins(App& app) {
  return ParseSqlTable(
      RunSql(app,
             "Select p.name As [Name] ,r.type_desc,r.is_disabled,r.create_date , r.modify_date,r.default_database_name "
             "FROM sys.server_principals r INNER JOIN sys.server_role_members m ON r.principal_id = "
             "m.role_principal_id INNER JOIN sys.server_principals p ON p.principal_id = m.member_principal_id WHERE "
             "r.type = 'R' And r.name = N'sysadmin'|go",
             true),
      1);
}

bool IsSysAdmin(App& app) {
  Ui& ui = app.p.ui;
  const std::string login = ui.IsChecked(kSqlAuth)
                                ? ui.GetText(kSqlLogin)
                                : ToUpper(app.p.sys.GetEnv("Userdomain") + "\\" + app.p.sys.GetEnv("Username"));
  LogLine(app, login);
  // Whole records only: login A must not pass because SA is a sysadmin.
  for (const std::string& record : Split(ListSysAdmins(app), "~"))
    if (!record.empty() && EqualsNoCase(record, login + "|")) return true;
  return false;
}

}  // namespace ferrule
