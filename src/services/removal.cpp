#include "services/removal.h"

#include <functional>
#include <vector>

#include "common/path.h"
#include "common/text.h"
#include "deploy/files.h"
#include "deploy/webclient.h"
#include "services/checks.h"
#include "services/inventory.h"
#include "services/location.h"
#include "services/requests.h"
#include "shell/layout.h"
#include "shell/log.h"
#include "shell/startup.h"
#include "sysaccess/powershell.h"
#include "sysaccess/registry.h"

namespace ferrule {

namespace {

// Pauses of a second until the state is there; the state is asked after each
// pause up to maxChecks times, and the message follows one pause later.
void WaitForState(App& app, const std::function<bool()>& reached, int maxChecks, const std::string& message) {
  for (int counter = 1;; ++counter) {
    app.p.sys.Sleep(1000);
    if (counter > maxChecks) {
      LogLine(app, message);
      return;
    }
    if (reached()) return;
  }
}

// Lower case, one trailing backslash.
std::string FolderKey(const std::string& folder) {
  return WithTrailingBackslash(ToLower(folder));
}

bool IsDriveOrShareRoot(const std::string& folder) {
  const std::string path = WithoutTrailingBackslashes(folder);
  if (path.size() == 2 && path[1] == ':') return true;
  if (StartsWith(path, "\\\\")) {
    // \\server\share is the root of a share.
    const std::vector<std::string> parts = Split(path.substr(2), "\\");
    return parts.size() <= 2;
  }
  return false;
}

bool IsAbsolute(const std::string& folder) {
  const bool drive = folder.size() >= 3 && folder[1] == ':' && folder[2] == '\\' &&
                     ((folder[0] >= 'A' && folder[0] <= 'Z') || (folder[0] >= 'a' && folder[0] <= 'z'));
  return drive || StartsWith(folder, "\\\\");
}

// Folders of the machine and of the program that no removal may delete, nor
// any folder above them.
std::vector<std::string> ProtectedFolders(App& app) {
  std::vector<std::string> folders;
  for (const char* name : {"windir", "systemroot", "programfiles", "programfiles(x86)", "programw6432",
                           "commonprogramfiles", "commonprogramfiles(x86)", "programdata", "allusersprofile",
                           "userprofile", "public", "appdata", "localappdata", "temp", "tmp"}) {
    const std::string value = Trim(app.p.sys.GetEnv(name));
    if (!value.empty()) folders.push_back(value);
  }
  const std::string desktop = SpecialFolder(app, ShellFolder::Desktop);
  const std::string common = SpecialFolder(app, ShellFolder::CommonDesktop);
  for (const std::string& folder :
       {desktop, common, ShortcutsRoot(desktop, false), ShortcutsRoot(common, true), StartFolder(app)})
    if (folder.size() > 1) folders.push_back(folder);
  return folders;
}

// Exactly this name, or the server service of this instance; "" when
// neither is there.
std::string FindInstanceService(App& app, const std::string& name) {
  if (const auto snapshot = app.p.svc.EnumerateServices())
    for (const ServiceStatusEntry& service : *snapshot)
      if (IsServiceOfInstance(service.name, name)) return service.name;
  return "";
}

// Only what lies inside the instance's own program folder may be deleted.
std::string InstanceProgramFolder(App& app, const std::string& serverFolder) {
  LogLine(app, "Service directory: " + FolderOf(serverFolder));
  return ProgramFolderOf(serverFolder);
}

// The product's services run their program with "$" and the instance's name.
bool IsProductService(App& app, const std::string& serviceName) {
  const std::string imagePath =
      ReplaceAll(RegReadValue(app.p, RegRoot::LocalMachine, "SYSTEM\\CurrentControlSet\\Services\\" + serviceName,
                              "ImagePath"),
                 "\"", "");
  if (imagePath.find('$') != std::string::npos) return true;
  LogLine(app, "Not a Dynamics NAV Service (probably). Not deleted");
  return false;
}

void StopAndDeleteInstanceService(App& app, const std::string& serviceName) {
  RequestServiceStop(app, serviceName);
  WaitForState(app, [&] { return IsServiceStopped(app, serviceName); }, 10,
               "No confirmation of stopped service received");
  StopAndDeleteService(app, serviceName);
}

void RemoveInstanceWebClient(App& app, const std::string& serviceName) {
  LogLine(app, "Deleting webclient");
  DeleteWebClient(app, serviceName.substr(serviceName.find('$') + 1));
}

void DeleteProgramFiles(App& app, const std::string& programFolder) {
  LogLine(app, "Deleting programfiles: " + programFolder);
  if (IsRemovableFolder(app, programFolder)) DeleteFolderTree(app, programFolder);
}

void DeleteShortcutFolders(App& app, const std::string& instance) {
  for (const std::string& shortcuts :
       {ShortcutsRoot(SpecialFolder(app, ShellFolder::Desktop), false) + instance,
        ShortcutsRoot(SpecialFolder(app, ShellFolder::CommonDesktop), true) + instance}) {
    LogLine(app, "Deleting shortcuts: " + shortcuts);
    if (IsRemovableFolder(app, shortcuts)) DeleteFolderTree(app, shortcuts);
  }
}

}  // namespace

bool StopAndDeleteService(App& app, const std::string& serviceName) {
  app.p.svc.StopService(serviceName);
  const std::uint64_t start = app.p.sys.TickMs();
  while (true) {
    const std::optional<int> state = app.p.svc.QueryServiceState(serviceName);
    if (!state) return false;
    if (*state == kServiceStopped) return app.p.svc.DeleteService(serviceName);
    if (app.p.sys.TickMs() - start >= static_cast<std::uint64_t>(kStopAndDeleteBoundMs)) {
      LogLine(app, "Service " + serviceName + " did not stop within " + std::to_string(kStopAndDeleteBoundMs / 1000) +
                       " seconds. Not deleted");
      return false;
    }
    app.p.sys.Sleep(kStopAndDeletePauseMs);
  }
}

std::string ProgramFolderOf(const std::string& serverFolder) {
  const std::string serviceDirectory = FolderOf(serverFolder);
  std::vector<std::string> parts = Split(serviceDirectory, "\\");
  if (!parts.empty() && parts.back().empty()) parts.pop_back();
  if (parts.empty()) return "";
  parts.pop_back();
  std::string folder;
  for (const std::string& part : parts) folder += part + "\\";
  return folder;
}

std::string InstanceNameOf(const std::string& name) {
  const std::size_t dollar = name.find('$');
  if (dollar == std::string::npos || !StartsWithNoCase(name, "MicrosoftDynamicsNAV")) return name;
  return name.substr(dollar + 1);
}

bool IsRemovableFolder(App& app, const std::string& folder) {
  if (folder.empty()) return false;
  std::string reason;
  if (!IsAbsolute(folder)) {
    reason = "not a full path";
  } else if (IsDriveOrShareRoot(folder)) {
    reason = "a drive root";
  } else {
    for (const std::string& part : Split(folder, "\\"))
      if (part == "." || part == ".." || part.find_first_of("*?") != std::string::npos) reason = "not a plain path";
    const std::string key = FolderKey(folder);
    if (reason.empty())
      for (const std::string& kept : ProtectedFolders(app))
        if (StartsWith(FolderKey(kept), key)) {
          reason = "a folder of the machine or of its shortcuts";
          break;
        }
  }
  if (reason.empty()) return true;
  LogLine(app, "Not deleted: " + folder + " is " + reason);
  return false;
}

void RemoveServerInstance(App& app, const std::string& name) {
  LogLine(app, "Deleting service: " + name);
  // The instance's folder is found while its service still exists.
  const std::string instance = InstanceNameOf(name);
  const std::string serverFolder = LocateServerInstance(app, instance, LocateMode::Folder);
  const std::string serviceName = FindInstanceService(app, name);
  if (serviceName.empty()) return;
  const std::string programFolder = InstanceProgramFolder(app, serverFolder);
  if (!IsProductService(app, serviceName)) return;
  StopAndDeleteInstanceService(app, serviceName);
  RemoveInstanceWebClient(app, serviceName);
  DeleteProgramFiles(app, programFolder);
  DeleteShortcutFolders(app, instance);
}

void OnStartStopService(App& app) {
  const std::optional<ServiceRow> row = SelectedServiceRow(app);
  if (!row) return;
  const int index = app.services.selectedIndex;
  const std::string serviceName = row->serviceName;
  if (row->state == "running") {
    SetStatus(app, kStatusActivity, "Stopping " + serviceName);
    RequestServiceStop(app, serviceName);
    WaitForState(app, [&] { return IsServiceStopped(app, serviceName); }, 5,
                 "No confirmation of stopped service received");
  } else {
    SetStatus(app, kStatusActivity, "Starting " + serviceName);
    RequestServiceStart(app, serviceName);
    WaitForState(app, [&] { return IsServiceRunning(app, serviceName); }, 5,
                 "No confirmation of started service received");
  }
  ListServices(app);
  // The row at the same place is selected again and taken as read now.
  if (index < app.p.ui.RowCount(kServiceList)) {
    app.p.ui.SelectRow(kServiceList, index);
    OnServiceSelected(app);
  }
  SetStatus(app, kStatusActivity, "Ready...");
  LogResult(app, CheckServiceState(app, serviceName, row->state != "running"));
}

void OnDeinstallService(App& app) {
  const std::optional<ServiceRow> row = SelectedServiceRow(app);
  if (!row) return;
  const std::string displayName = row->displayName;
  SetStatus(app, kStatusActivity, "Deleting service " + displayName);
  const MsgAnswer answer = app.p.ui.MessageBox(
      "Delete service",
      "Are you sure you want to delete " + displayName +
          "?\r\nThis will also delete everything related to it, except the database.",
      MsgButtons::YesNo, MsgIcon::Question);
  if (answer != MsgAnswer::Yes) return LogResult(app, NotChecked("nothing was deleted"));
  RemoveServerInstance(app, row->serviceName);
  ListServices(app);
  LogResult(app, CheckServiceGone(app, row->serviceName));
}

void OnServicesToManual(App& app) {
  LogLine(app, "setting all NAV services to manual");
  RunPowerShell(app, "get-service \"*dynamicsnavserver*\" | set-service -StartupType Manual", {});
  LogResult(app, CheckStartTypeManual(app, ProductServiceNames(app)));
}

}  // namespace ferrule
