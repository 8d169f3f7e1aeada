// The scripts of the product setup: the .NET Framework 3.5 feature, and the
// NAV and Business Central server services stopped, tied to the port-sharing
// services and started again. They act on the machine's real (Wine)
// services. The Windows features the machine has enabled are listed in
// C:\ferrule-sim\features.txt, one a line:
//
//   feature | NetFx3
//
// PowerShell's -like is blind to case, and so is the service name filter.

#include <windows.h>

#include <regex>
#include <vector>

#include "machine.h"
#include "powershell.h"
#include "text.h"

namespace sim {

namespace {

std::string FeaturesPath() { return SimFolder() + "\\features.txt"; }

bool FeatureEnabled(const std::string& name) {
  auto bytes = ReadBytes(FeaturesPath());
  if (!bytes) return false;
  for (const std::string& line : Split(DecodeFileText(*bytes), "\n"))
    if (SameText(Trim(line), "feature | " + name)) return true;
  return false;
}

void EnableFeature(const std::string& name) {
  CreateFolders(SimFolder());
  AppendToFile(FeaturesPath(), "feature | " + name + "\n");
}

struct Service {
  std::string name;
  DWORD state = 0;
};

// Every Win32 service whose name holds "dynamicsnavserver".
std::vector<Service> ProductServers() {
  std::vector<Service> found;
  SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ENUMERATE_SERVICE | SC_MANAGER_CONNECT);
  if (!manager) return found;
  DWORD needed = 0, count = 0, resume = 0;
  EnumServicesStatusExW(manager, SC_ENUM_PROCESS_INFO, SERVICE_WIN32, SERVICE_STATE_ALL, nullptr, 0, &needed, &count,
                        &resume, nullptr);
  std::vector<BYTE> buffer(needed + 4096);
  resume = 0;
  if (EnumServicesStatusExW(manager, SC_ENUM_PROCESS_INFO, SERVICE_WIN32, SERVICE_STATE_ALL, buffer.data(),
                            static_cast<DWORD>(buffer.size()), &needed, &count, &resume, nullptr)) {
    auto* entries = reinterpret_cast<ENUM_SERVICE_STATUS_PROCESSW*>(buffer.data());
    for (DWORD i = 0; i < count; ++i) {
      std::string name = Utf8(entries[i].lpServiceName);
      if (Lower(name).find("dynamicsnavserver") != std::string::npos)
        found.push_back({name, entries[i].ServiceStatusProcess.dwCurrentState});
    }
  }
  CloseServiceHandle(manager);
  return found;
}

bool WaitForState(SC_HANDLE service, DWORD wanted) {
  SERVICE_STATUS status{};
  for (int i = 0; i < 100; ++i) {
    if (QueryServiceStatus(service, &status) && status.dwCurrentState == wanted) return true;
    Sleep(100);
  }
  return false;
}

// Starts or stops a service and waits for it; "" or the reason it failed.
std::string Control(const std::string& name, bool start) {
  SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT);
  if (!manager) return "cannot open the service control manager";
  std::string problem;
  SC_HANDLE service = OpenServiceW(manager, Wide(name).c_str(), SERVICE_START | SERVICE_STOP | SERVICE_QUERY_STATUS);
  if (!service) {
    problem = "not found";
  } else {
    SERVICE_STATUS status{};
    bool asked = start ? StartServiceW(service, 0, nullptr) != FALSE : ControlService(service, SERVICE_CONTROL_STOP, &status) != FALSE;
    DWORD error = asked ? 0 : GetLastError();
    if (error == ERROR_SERVICE_ALREADY_RUNNING || error == ERROR_SERVICE_NOT_ACTIVE) error = 0;
    if (error != 0)
      problem = "error " + std::to_string(error);
    else if (!WaitForState(service, start ? SERVICE_RUNNING : SERVICE_STOPPED))
      problem = "no answer";
    CloseServiceHandle(service);
  }
  CloseServiceHandle(manager);
  return problem;
}

std::string DisplayName(const std::string& name) {
  std::string display = name;
  SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT);
  if (!manager) return display;
  wchar_t buffer[512];
  DWORD size = 512;
  if (GetServiceDisplayNameW(manager, Wide(name).c_str(), buffer, &size)) display = Utf8(buffer);
  CloseServiceHandle(manager);
  return display;
}

void AnswerNetFx3(PsRun& run) {
  if (FeatureEnabled("NetFx3")) return;
  EnableFeature("NetFx3");
  run.Line("");
  run.Line("");
  run.Line("Path          :");
  run.Line("Online        : True");
  run.Line("RestartNeeded : False");
  run.Line("");
  run.Line("");
}

void AnswerRunningServers(PsRun& run) {
  for (const Service& s : ProductServers())
    if (s.state == SERVICE_RUNNING) run.Line(s.name);
}

void AnswerStopRunningServers(PsRun& run, const std::string& statement) {
  for (const Service& s : ProductServers()) {
    if (s.state != SERVICE_RUNNING) continue;
    std::string problem = Control(s.name, false);
    if (!problem.empty())
      run.Error("stop-service", "Service '" + DisplayName(s.name) + " (" + s.name + ")' cannot be stopped due to the following error: " + problem, statement,
                "CloseError: (System.ServiceProcess.ServiceController:ServiceController) [Stop-Service], "
                "ServiceCommandException",
                "CouldNotStopService,Microsoft.PowerShell.Commands.StopServiceCommand");
  }
}

void AnswerDependOnPortSharing(PsRun& run) {
  SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT);
  SC_HANDLE sharing = manager ? OpenServiceW(manager, L"NetTcpPortSharing", SERVICE_CHANGE_CONFIG) : nullptr;
  if (sharing) {
    ChangeServiceConfigW(sharing, SERVICE_NO_CHANGE, SERVICE_DEMAND_START, SERVICE_NO_CHANGE, nullptr, nullptr,
                         nullptr, nullptr, nullptr, nullptr, nullptr);
    CloseServiceHandle(sharing);
  } else {
    run.Error("set-service", "Service NetTcpPortSharing was not found on computer '.'.",
              "set-service NetTcpPortSharing -startuptype manual",
              "ObjectNotFound: (.:String) [Set-Service], InvalidOperationException",
              "InvalidOperationException,Microsoft.PowerShell.Commands.SetServiceCommand");
  }
  for (const Service& s : ProductServers()) {
    // sc.exe config NAME depend= 'NetTcpPortSharing/HTTP'
    SC_HANDLE service = manager ? OpenServiceW(manager, Wide(s.name).c_str(), SERVICE_CHANGE_CONFIG) : nullptr;
    bool ok = service && ChangeServiceConfigW(service, SERVICE_NO_CHANGE, SERVICE_NO_CHANGE, SERVICE_NO_CHANGE,
                                              nullptr, nullptr, nullptr, L"NetTcpPortSharing\0HTTP\0\0", nullptr,
                                              nullptr, nullptr);
    run.Line(ok ? "[SC] ChangeServiceConfig SUCCESS" : "[SC] ChangeServiceConfig FAILED " + std::to_string(GetLastError()) + ":");
    run.Line("");
    if (service) CloseServiceHandle(service);
  }
  if (manager) CloseServiceHandle(manager);
}

// get-service "*dynamicsnavserver*" | set-service -StartupType Manual: every
// product server starts on demand from now on.
void AnswerServersToManual(PsRun& run, const std::string& statement) {
  SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT);
  for (const Service& s : ProductServers()) {
    SC_HANDLE service = manager ? OpenServiceW(manager, Wide(s.name).c_str(), SERVICE_CHANGE_CONFIG) : nullptr;
    if (!service || !ChangeServiceConfigW(service, SERVICE_NO_CHANGE, SERVICE_DEMAND_START, SERVICE_NO_CHANGE, nullptr,
                                          nullptr, nullptr, nullptr, nullptr, nullptr, nullptr))
      run.Error("set-service", "Service '" + s.name + "' cannot be configured due to the following error: Access is denied",
                statement, "PermissionDenied: (System.ServiceProcess.ServiceController:ServiceController) [Set-Service], "
                "ServiceCommandException", "CouldNotSetService,Microsoft.PowerShell.Commands.SetServiceCommand");
    if (service) CloseServiceHandle(service);
  }
  if (manager) CloseServiceHandle(manager);
}

void AnswerStartService(PsRun& run, const std::string& name, const std::string& statement) {
  std::string problem = Control(name, true);
  if (problem == "not found") {
    run.Error("start-service", "Cannot find any service with service name '" + name + "'.", statement,
              "ObjectNotFound: (" + name + ":String) [Start-Service], ServiceCommandException",
              "NoServiceFoundForGivenName,Microsoft.PowerShell.Commands.StartServiceCommand");
  } else if (!problem.empty()) {
    run.Error("start-service",
              "Service '" + DisplayName(name) + " (" + name + ")' cannot be started due to the following error: " +
                  problem,
              statement,
              "OpenError: (System.ServiceProcess.ServiceController:ServiceController) [Start-Service], "
              "ServiceCommandException",
              "CouldNotStartService,Microsoft.PowerShell.Commands.StartServiceCommand");
  }
}

}  // namespace

std::string ControlService(const std::string& name, bool start) { return Control(name, start); }

bool AnswerSetupScript(PsRun& run, const std::string& script) {
  static const std::regex netFx(
      R"(If \(\(Get-WindowsOptionalFeature -online -FeatureName NetFX3\)\.state -NE "Enabled"\) \{\n)"
      R"(Enable-WindowsOptionalFeature -Online -FeatureName NetFx3 -All\})",
      std::regex::icase);
  static const std::regex running(
      R"(\(Get-service -name "\*dynamicsnavserver\*" \| where-Object \{\$_\.status -eq "running"\}\)\.name)",
      std::regex::icase);
  static const std::regex stop(
      R"(Get-service -name "\*dynamicsnavserver\*" \| where-Object \{\$_\.status -eq "running"\} \| stop-service)",
      std::regex::icase);
  static const std::regex depend(
      R"(set-service NetTcpPortSharing -startuptype manual; foreach \(\$service in \(get-service -name )"
      R"(\*dynamicsnavserver\*\)\) \{sc\.exe config \$service\.name depend= 'NetTcpPortSharing/HTTP'\})",
      std::regex::icase);
  static const std::regex start(R"(start-service '((?:[^']|'')*)')", std::regex::icase);
  static const std::regex manual(R"(get-service "\*dynamicsnavserver\*" \| set-service -StartupType Manual)",
                                 std::regex::icase);
  std::smatch m;
  if (std::regex_match(script, netFx))
    AnswerNetFx3(run);
  else if (std::regex_match(script, running))
    AnswerRunningServers(run);
  else if (std::regex_match(script, stop))
    AnswerStopRunningServers(run, script);
  else if (std::regex_match(script, depend))
    AnswerDependOnPortSharing(run);
  else if (std::regex_match(script, m, start))
    AnswerStartService(run, FromSingleQuoted(m[1].str()), script);
  else if (std::regex_match(script, manual))
    AnswerServersToManual(run, script);
  else
    return false;
  return true;
}

}  // namespace sim
