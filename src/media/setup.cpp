#include "media/setup.h"

#include "shell/layout.h"
#include "shell/sqlselection.h"

#include "common/path.h"
#include "common/quote.h"
#include "common/text.h"
#include "deploy/config.h"
#include "media/detection.h"
#include "media/templates.h"
#include "services/inventory.h"
#include "shell/busy.h"
#include "shell/log.h"
#include "shell/prechecks.h"
#include "sql/batch.h"
#include "sql/catalogue.h"
#include "sysaccess/powershell.h"
#include "sysaccess/process.h"
#include "sysaccess/result.h"

namespace ferrule {

namespace {

const char kRunningServicesQuery[] =
    "(Get-service -name \"*dynamicsnavserver*\" | where-Object {$_.status -eq \"running\"}).name";
const char kStopRunningServices[] =
    "Get-service -name \"*dynamicsnavserver*\" | where-Object {$_.status -eq \"running\"} | stop-service";
const char kDependOnPortSharing[] =
    "set-service NetTcpPortSharing -startuptype manual; foreach ($service in (get-service -name "
    "*dynamicsnavserver*)) {sc.exe config $service.name depend= 'NetTcpPortSharing/HTTP'}";

// The instance part of the selected server's name; "" for a default instance.
std::string SelectedSqlInstance(App& app) {
  const std::string server = SqlServerName(app);
  const std::size_t slash = server.find('\\');
  return slash == std::string::npos ? "" : server.substr(slash + 1);
}

void PointAtSelectedSqlServer(App& app, const std::string& path) {
  SetConfigValue(app, path, "SQLServer", "localhost", ConfigMode::Attribute);
  SetConfigValue(app, path, "SQLInstanceName", SelectedSqlInstance(app), ConfigMode::Attribute);
}


struct SetupFiles {
  std::string setup;
  std::string log;
  std::string config;
};

// The names of the product's running services, one a line, which are then
// stopped.
std::vector<std::string> StopRunningServices(App& app) {
  std::vector<std::string> names = RunPowerShell(app, kRunningServicesQuery, {});
  RunPowerShell(app, kStopRunningServices, {});
  return names;
}

// An installed version goes first, if the user agrees; false when he does not,
// and nothing is installed then.
bool RemoveInstalledVersion(App& app, const std::string& setupPath) {
  if (!app.media.alreadyInstalled) return true;
  const bool confirmed =
      app.p.ui.MessageBox("Deinstall",
                          "There is already a version installed. Are you sure you want to uninstall the current "
                          "version, and install another version?",
                          MsgButtons::YesNo, MsgIcon::Warning) == MsgAnswer::Yes;
  if (confirmed) {
    SetStatus(app, kStatusActivity, "Deinstalling, might take some time...");
    LogLine(app, "Deinstalling current version");
    ShellRunAndWait(app, setupPath, "/uninstall /quiet");
  }
  return confirmed;
}

void RunSetup(App& app, const SetupFiles& files) {
  SetStatus(app, kStatusActivity, "Installing, might take some time...");
  LogLine(app, SetupInstallLogLine(files.setup, files.log, files.config));
  ShellRunAndWait(app, files.setup, SetupInstallParameters(files.log, files.config));
}

// The services named, one a line, start again once every product service
// depends on port sharing.
void StartOnPortSharing(App& app, const std::vector<std::string>& names) {
  RunPowerShell(app, kDependOnPortSharing, {});
  for (const std::string& name : names) {
    const std::string trimmed = TrimWhite(name);
    if (!trimmed.empty()) RunPowerShell(app, "start-service " + PsLiteral(trimmed), {});
  }
}

}  // namespace

void CopySetupLog(App& app, const std::string& logPath) {
  LogLine(app, "Contents of logfile:");
  const std::optional<std::string> bytes = app.p.fs.ReadFile(logPath);
  if (!bytes) {
    LogLine(app, "Could not open " + logPath);
    return;
  }
  std::string text = *bytes;
  if (StartsWith(text, "\xEF\xBB\xBF")) text.erase(0, 3);
  // The whole log is one block: a long setup log would otherwise cost one
  // insertion into the window's log per line.
  std::vector<std::string> lines;
  LineSplitter splitter;
  auto keep = [&](const std::string& line) { lines.push_back(line); };
  splitter.Feed(text, keep);
  splitter.Finish(keep);
  LogLines(app, lines);
  app.p.fs.ClearReadOnly(logPath);
  app.p.fs.DeleteFile(logPath);
}

CheckResult CheckProductInstalled(App& app, const std::vector<ServiceRow>& servers) {
  const MediaState& media = app.media;
  const std::string version = std::to_string(media.majorVersion) + "." + std::to_string(media.subVersion);
  LogCheck(app, "the installed version " + version + " and the product's server service");
  const std::string installed = InstalledVersion(app, version, media.majorVersion >= 7);
  std::vector<std::string> running, stopped;
  for (const ServiceRow& row : servers) (row.state == "running" ? running : stopped).push_back(row.serviceName);
  std::string missing;
  if (installed.empty()) missing = "no installed version " + version + " of " + media.productFolderName + " is found";
  if (running.empty())
    missing += std::string(missing.empty() ? "" : "; ") + "no server service of the product runs" +
               (stopped.empty() ? "" : " (" + stopped.front() + " is not running)");
  if (!missing.empty()) return Failed(missing);
  return Done(media.productFolderName + " " + installed + " is installed, its server service " + running.front() +
              " runs");
}

std::string WriteSetupConfiguration(App& app, int majorVersion, int subVersion) {
  const std::string path = app.p.sys.GetEnv("temp") + "\\NavInstallConfigFile.xml";
  const std::string_view bytes = SetupTemplate(majorVersion, subVersion);
  if (!app.p.fs.WriteFile(path, std::string(bytes))) {
    LogLine(app, "Could not create " + path);
    return "";
  }
  return bytes.empty() ? "" : path;
}

void PrepareSetupConfiguration(App& app) {
  const int major = app.media.majorVersion;
  const std::string path = WriteSetupConfiguration(app, major, app.media.subVersion);
  app.media.setupConfigPath = path;
  if (!path.empty()) {
    System& sys = app.p.sys;
    PointAtSelectedSqlServer(app, path);
    SetConfigValue(app, path, "SQLReplaceDB", "DROPDATABASE", ConfigMode::Attribute);
    SetConfigValue(app, path, "NavServiceServerName", "localhost", ConfigMode::Attribute);
    SetConfigValue(app, path, "NavHelpServerName", "localhost", ConfigMode::Attribute);
    SetConfigValue(app, path, "C:\\Program Files (x86)\\", sys.GetEnv("programfiles(x86)") + "\\",
                   ConfigMode::Replace);
    SetConfigValue(app, path, "C:\\program files\\", app.env.nativeProgramFiles + "\\", ConfigMode::Replace);
    // The web client of these releases does not install on Windows 11.
    if (IsWindows11OrLater(sys.WindowsVersion()) && (major < 11 || major == 13))
      SetConfigValue(app, path, "WebClient", "Absent", ConfigMode::Attribute);
  }
  LogLine(app, "Created: " + path);
}

void EnableNetFx35(App& app) {
  {
    BusyScope busy(app);
    SetStatus(app, kStatusActivity, "Installing DotNETFX3.5");
    RunPowerShell(app,
                  "If ((Get-WindowsOptionalFeature -online -FeatureName NetFX3).state -NE \"Enabled\") {\r\n"
                  "Enable-WindowsOptionalFeature -Online -FeatureName NetFx3 -All}",
                  {});
  }
  SetStatus(app, kStatusActivity, "Ready...");
}

std::string SetupInstallParameters(const std::string& logPath, const std::string& configPath) {
  return "/log " + CmdArgument(logPath) + " /quiet /config " + CmdArgument(configPath);
}

std::string SetupInstallLogLine(const std::string& setupPath, const std::string& logPath,
                                const std::string& configPath) {
  return "Installing: " + setupPath + " /log " + CmdArgument(logPath) + " /config " + CmdArgument(configPath);
}

void OnInstallFromDvd(App& app) {
  // Media read earlier leave a configuration behind when later media hold no
  // product; without media there is no setup.exe to run.
  const std::string configPath = app.media.setupConfigPath;
  if (app.env.installationSource.empty() || configPath.empty()) {
    LogLine(app, "No installation media chosen: choose the media with setup.exe first");
    return LogResult(app, Failed("no installation media are chosen"));
  }
  if (!RequireMediaFolder(app, "Install from DVD")) return;
  const SetupFiles files{JoinPath(app.env.installationSource, "setup.exe"),
                         app.p.sys.GetEnv("temp") + "\\NavInstall.log", configPath};

  EnableNetFx35(app);
  PointAtSelectedSqlServer(app, configPath);
  std::vector<ServiceRow> servers;
  {
    BusyScope busy(app);
    SetStatus(app, kStatusActivity, "Stopping services");
    std::vector<std::string> names = StopRunningServices(app);
    if (RemoveInstalledVersion(app, files.setup)) RunSetup(app, files);
    CopySetupLog(app, files.log);
    // Setup starts the services it installs: they are stopped once more, and
    // started with the others once they depend on port sharing.
    SetStatus(app, kStatusActivity, "starting services");
    for (const std::string& name : StopRunningServices(app)) names.push_back(name);
    StartOnPortSharing(app, names);
    RefreshDatabaseList(app, true);
    servers = ListServices(app);
  }
  SetStatus(app, kStatusActivity, "Ready");
  LogResult(app, CheckProductInstalled(app, servers));
}

}  // namespace ferrule
