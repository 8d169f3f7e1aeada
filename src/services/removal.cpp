#include "services/removal.h"

#include <functional>
#include <vector>

#include "common/path.h"
#include "common/text.h"
#include "product/instances.h"
#include "product/location.h"
#include "product/webclients.h"
#include "services/checks.h"
#include "sysaccess/folders.h"
#include "sysaccess/powershell.h"
#include "sysaccess/registry.h"
#include "sysaccess/services.h"

namespace ferrule {

namespace {

// As paths are compared, with one trailing backslash.
std::string FolderKey(const std::string& folder) { return ComparablePath(folder) + "\\"; }

// Folders of the machine and of the program that no removal may delete, nor
// any folder above them.
std::vector<std::string> ProtectedFolders(Host& host) {
  std::vector<std::string> folders;
  for (const char* name : {"windir", "systemroot", "programfiles", "programfiles(x86)", "programw6432",
                           "commonprogramfiles", "commonprogramfiles(x86)", "programdata", "allusersprofile",
                           "userprofile", "public", "appdata", "localappdata", "temp", "tmp"}) {
    const std::string value = Trim(host.p.sys.GetEnv(name));
    if (!value.empty()) folders.push_back(value);
  }
  const std::string desktop = SpecialFolder(host, ShellFolder::Desktop);
  const std::string common = SpecialFolder(host, ShellFolder::CommonDesktop);
  for (const std::string& folder :
       {desktop, common, ShortcutsRoot(desktop, false), ShortcutsRoot(common, true), StartFolder(host)})
    if (folder.size() > 1) folders.push_back(folder);
  return folders;
}

// Exactly this name, or the server service of this instance; "" when
// neither is there.
std::string FindInstanceService(Host& host, const std::string& name) {
  if (const auto snapshot = host.p.svc.EnumerateServices())
    for (const ServiceStatusEntry& service : *snapshot)
      if (IsServiceOfInstance(service.name, name)) return service.name;
  return "";
}

// Only what lies inside the instance's own program folder may be deleted.
std::string InstanceProgramFolder(Host& host, const std::string& serverFolder) {
  LogLine(host, "Service directory: " + FolderOf(serverFolder));
  return ProgramFolderOf(serverFolder);
}

// The product's services run their program with "$" and the instance's name.
bool IsProductService(Host& host, const std::string& serviceName) {
  const std::string imagePath =
      ReplaceAll(RegReadValue(host.p, RegRoot::LocalMachine, "SYSTEM\\CurrentControlSet\\Services\\" + serviceName,
                              "ImagePath"),
                 "\"", "");
  if (imagePath.find('$') != std::string::npos) return true;
  LogLine(host, "Not a Dynamics NAV Service (probably). Not deleted");
  return false;
}

void StopAndDeleteInstanceService(Host& host, const std::string& serviceName) {
  RequestServiceStop(host, serviceName);
  WaitForServiceState(host, serviceName, kServiceStopped, 10, "No confirmation of stopped service received");
  StopAndDeleteService(host, serviceName);
}

void RemoveInstanceWebClient(Host& host, const std::string& serviceName) {
  LogLine(host, "Deleting webclient");
  DeleteWebClient(host, serviceName.substr(serviceName.find('$') + 1));
}

void DeleteProgramFiles(Host& host, const std::string& programFolder) {
  LogLine(host, "Deleting programfiles: " + programFolder);
  if (IsRemovableFolder(host, programFolder)) DeleteFolderTree(host, programFolder);
}

void DeleteShortcutFolders(Host& host, const std::string& instance) {
  for (const std::string& shortcuts :
       {ShortcutsRoot(SpecialFolder(host, ShellFolder::Desktop), false) + instance,
        ShortcutsRoot(SpecialFolder(host, ShellFolder::CommonDesktop), true) + instance}) {
    LogLine(host, "Deleting shortcuts: " + shortcuts);
    if (IsRemovableFolder(host, shortcuts)) DeleteFolderTree(host, shortcuts);
  }
}

}  // namespace

bool StopAndDeleteService(Host& host, const std::string& serviceName) {
  if (!RequestServiceStop(host, serviceName) && host.run.startsHeld) return false;
  switch (WaitForServiceStateWithin(host, serviceName, kServiceStopped, kStopAndDeleteBoundMs, kStopAndDeletePauseMs)) {
    case ServiceWaitEnd::Reached:
    case ServiceWaitEnd::Stopped:
      return MayChange(host, "delete service " + serviceName) && host.p.svc.DeleteService(serviceName);
    case ServiceWaitEnd::Gone: return false;
    case ServiceWaitEnd::OutOfTime:
      LogLine(host, "Service " + serviceName + " did not stop within " + std::to_string(kStopAndDeleteBoundMs / 1000) +
                       " seconds. Not deleted");
      return false;
    case ServiceWaitEnd::EndedByUser: break;
  }
  LogLine(host, "Service " + serviceName + " not deleted: the wait for its stop was ended by the user");
  return false;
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

bool IsRemovableFolder(Host& host, const std::string& folder) {
  if (folder.empty()) return false;
  std::string reason;
  if (!IsFullPath(folder)) {
    reason = "not a full path";
  } else if (IsPathRoot(folder)) {
    reason = "a drive root";
  } else {
    for (const std::string& part : Split(folder, "\\"))
      if (part == "." || part == ".." || part.find_first_of("*?") != std::string::npos) reason = "not a plain path";
    const std::string key = FolderKey(folder);
    if (reason.empty())
      for (const std::string& kept : ProtectedFolders(host))
        if (StartsWith(FolderKey(kept), key)) {
          reason = "a folder of the machine or of its shortcuts";
          break;
        }
  }
  if (reason.empty()) return true;
  LogLine(host, "Not deleted: " + folder + " is " + reason);
  return false;
}

void RemoveServerInstance(Host& host, const SqlTarget& target, const std::string& name) {
  LogLine(host, "Deleting service: " + name);
  // The instance's folder is found while its service still exists.
  const std::string instance = InstanceNameOf(name);
  const std::string serverFolder = LocateServerInstance(host, target, instance).folder;
  const std::string serviceName = FindInstanceService(host, name);
  if (serviceName.empty()) return;
  const std::string programFolder = InstanceProgramFolder(host, serverFolder);
  if (!IsProductService(host, serviceName)) return;
  StopAndDeleteInstanceService(host, serviceName);
  RemoveInstanceWebClient(host, serviceName);
  DeleteProgramFiles(host, programFolder);
  DeleteShortcutFolders(host, instance);
}

CheckResult StartStopService(Host& host, const ServiceRow& row) {
  const std::string& serviceName = row.serviceName;
  const bool running = row.state == "running";
  if (running) {
    SetStatus(host, kStatusActivity, "Stopping " + serviceName);
    RequestServiceStop(host, serviceName);
    WaitForServiceState(host, serviceName, kServiceStopped, 5, "No confirmation of stopped service received");
  } else {
    SetStatus(host, kStatusActivity, "Starting " + serviceName);
    RequestServiceStart(host, serviceName);
    WaitForServiceState(host, serviceName, kServiceRunning, 5, "No confirmation of started service received");
  }
  SetStatus(host, kStatusActivity, "Ready...");
  return CheckServiceState(host, serviceName, !running);
}

CommandOutcome DeinstallService(Host& host, const SqlTarget& target, const ServiceRow& row, Answer confirmed) {
  const std::string& displayName = row.displayName;
  SetStatus(host, kStatusActivity, "Deleting service " + displayName);
  const MsgAnswer answer =
      AskUser(host, confirmed, "Delete service",
              "Are you sure you want to delete " + displayName +
                  "?\r\nThis will also delete everything related to it, except the database.",
              MsgButtons::YesNo, MsgIcon::Question);
  if (answer != MsgAnswer::Yes) return {Failed("nothing was deleted, the deletion was not confirmed")};
  RemoveServerInstance(host, target, row.serviceName);
  return {CheckServiceGone(host, row.serviceName), false, true};
}

CheckResult SetServicesToManual(Host& host) {
  LogLine(host, "setting all NAV services to manual");
  RunPowerShell(host, "get-service \"*dynamicsnavserver*\" | set-service -StartupType Manual", {});
  return CheckStartTypeManual(host, ProductServiceNames(host));
}

}  // namespace ferrule
