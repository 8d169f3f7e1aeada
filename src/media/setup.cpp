#include "media/setup.h"

#include "common/path.h"
#include "common/quote.h"
#include "common/text.h"
#include "common/version.h"
#include "media/detection.h"
#include "media/templates.h"
#include "product/instances.h"
#include "product/prechecks.h"
#include "services/inventory.h"
#include "sysaccess/accounts.h"
#include "sysaccess/config.h"
#include "sysaccess/osversion.h"
#include "sysaccess/powershell.h"
#include "sysaccess/process.h"
#include "sysaccess/versioninfo.h"

namespace ferrule {

namespace {

const char kRunningServicesQuery[] =
    "(Get-service -name \"*dynamicsnavserver*\" | where-Object {$_.status -eq \"running\"}).name";
const char kStopRunningServices[] =
    "Get-service -name \"*dynamicsnavserver*\" | where-Object {$_.status -eq \"running\"} | stop-service";
const char kDependOnPortSharing[] =
    "set-service NetTcpPortSharing -startuptype manual; foreach ($service in (get-service -name "
    "*dynamicsnavserver*)) {sc.exe config $service.name depend= 'NetTcpPortSharing/HTTP'}";

// The instance part of a server's name; "" for a default instance.
std::string InstancePartOf(const std::string& server) {
  const std::size_t slash = server.find('\\');
  return slash == std::string::npos ? "" : server.substr(slash + 1);
}

void PointAtSqlServer(Host& host, const std::string& sqlServerName, const std::string& path) {
  SetConfigValue(host, path, "SQLServer", "localhost", ConfigMode::Attribute);
  SetConfigValue(host, path, "SQLInstanceName", InstancePartOf(sqlServerName), ConfigMode::Attribute);
}


struct SetupFiles {
  std::string setup;
  std::string log;
  std::string config;
};

// The names of the product's running services, one a line, which are then
// stopped.
std::vector<std::string> StopRunningServices(Host& host) {
  std::vector<std::string> names = RunPowerShell(host, kRunningServicesQuery, {});
  RunPowerShell(host, kStopRunningServices, {});
  return names;
}

// An installed version goes first, if the user agrees; false when he does
// not, and the machine is left as it stands then. Asked before anything is
// stopped or changed.
bool InstallWanted(Host& host, const Request& request) {
  if (!request.media.alreadyInstalled) return true;
  return AskUser(host, request.answers.uninstallInstalled, "Deinstall",
                 "There is already a version installed. Are you sure you want to uninstall the current "
                 "version, and install another version?",
                 MsgButtons::YesNo, MsgIcon::Warning) == MsgAnswer::Yes;
}

void RemoveInstalledVersion(Host& host, const Request& request, const std::string& setupPath) {
  if (!request.media.alreadyInstalled) return;
  SetStatus(host, kStatusActivity, "Deinstalling, might take some time...");
  LogLine(host, "Deinstalling current version");
  ShellRunAndWait(host, setupPath, "/uninstall /quiet", "", false, Lifetime::MayOutliveUs);
}

// Setup resolves the service account by its name, and Windows names the
// Network Service in its own language (NT-AUTORITÄT\NETZWERKDIENST on
// German Windows): the template's English name gives way to the name this
// machine has for S-1-5-20.
void NameTheServiceAccount(Host& host, const std::string& configPath) {
  const std::optional<std::string> text = host.p.fs.ReadFile(configPath);
  if (!text || !ContainsNoCase(*text, "\"NavServiceAccount\"")) return;
  const std::string name = LookupAccount(host, kNetworkServiceSid);
  if (name.empty()) {
    LogLine(host, "This machine's name for the Network Service (" + std::string(kNetworkServiceSid) +
                      ") is not known: setup gets the name the configuration holds");
    return;
  }
  SetConfigValue(host, configPath, "NavServiceAccount", name, ConfigMode::Attribute);
}

void RunSetup(Host& host, const SetupFiles& files) {
  SetStatus(host, kStatusActivity, "Installing, might take some time...");
  LogLine(host, SetupInstallLogLine(files.setup, files.log, files.config));
  EndingMeans means(host,
                    "An installation cut midway leaves the machine worse off than one left to finish.", true);
  ShellRunAndWait(host, files.setup, SetupInstallParameters(files.log, files.config), "", false,
                  Lifetime::MayOutliveUs);
}

// The services named, one a line, start again once every product service
// depends on port sharing.
void StartOnPortSharing(Host& host, const std::vector<std::string>& names) {
  RunPowerShell(host, kDependOnPortSharing, {});
  for (const std::string& name : names) {
    const std::string trimmed = TrimWhite(name);
    if (!trimmed.empty()) RunPowerShell(host, "start-service " + PsLiteral(trimmed), {});
  }
}

}  // namespace

void CopySetupLog(Host& host, const std::string& logPath) {
  LogLine(host, "Contents of logfile:");
  const std::optional<std::string> bytes = host.p.fs.ReadFile(logPath);
  if (!bytes) {
    LogLine(host, "Could not open " + logPath);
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
  LogLines(host, lines);
  host.p.fs.ClearReadOnly(logPath);
  host.p.fs.DeleteFile(logPath);
}

std::string SetupParameter(const std::string& configuration, const std::string& id) {
  const std::string pattern = "id=\"" + ToLower(id) + "\"";
  const std::string lower = ToLower(configuration);
  const std::size_t at = lower.find(pattern);
  if (at == std::string::npos) return "";
  const std::size_t end = lower.find('>', at);
  const std::size_t value = lower.find("value=\"", at);
  if (value == std::string::npos || value > end) return "";
  const std::size_t close = configuration.find('"', value + 7);
  return close == std::string::npos ? "" : XmlUnescaped(configuration.substr(value + 7, close - value - 7));
}

std::string SetupServiceName(Host& host, const Media& media) {
  const std::optional<std::string> configuration = host.p.fs.ReadFile(media.setupConfigPath);
  const std::string instance = configuration ? SetupParameter(*configuration, "NavServiceInstanceName") : "";
  // Release 6 knows one server instance, the product's default one.
  return instance.empty() ? "MicrosoftDynamicsNavServer" : ServerServiceName(instance);
}

CheckResult CheckProductInstalled(Host& host, const Media& media) {
  const std::string version = std::to_string(media.majorVersion) + "." + std::to_string(media.subVersion);
  const std::string service = SetupServiceName(host, media);
  LogCheck(host, "the installed version " + version + " and its server service " + service);
  const std::string installed = InstalledVersion(host, media, version, media.majorVersion >= 7);
  CheckResult result =
      installed.empty()
          ? Failed("no installed version " + version + " of " + media.productFolderName + " is found")
          : Done(media.productFolderName + " " + installed + " is installed");
  std::optional<ServiceRow> server;
  for (const ServiceRow& row : ReadServiceRows(host).value_or(std::vector<ServiceRow>{}))
    if (EqualsNoCase(row.serviceName, service)) server = row;
  if (!server) return Combine(result, Failed("its server service " + service + " is not there"));
  const int programRelease = VersionNumber(
      ReadFileVersionInfo(host, Trim(ReplaceAll(server->program, "\"", "")), kFileVersion, false), 0);
  if (programRelease != media.majorVersion)
    return Combine(result, Failed("the server service " + service + " runs a program of release " +
                                  std::to_string(programRelease) + ", not " + std::to_string(media.majorVersion)));
  if (server->state != "running") return Combine(result, Failed("its server service " + service + " is " + server->state));
  return Combine(result, Done("its server service " + service + " runs"));
}

std::string WriteSetupConfiguration(Host& host, int majorVersion, int subVersion) {
  const std::string path = host.p.sys.GetEnv("temp") + "\\NavInstallConfigFile.xml";
  const std::string_view bytes = SetupTemplate(majorVersion, subVersion);
  if (!host.p.fs.WriteFile(path, std::string(bytes))) {
    LogLine(host, "Could not create " + path);
    return "";
  }
  return bytes.empty() ? "" : path;
}

std::string PrepareSetupConfiguration(Host& host, const Request& request, const Media& media) {
  const int major = media.majorVersion;
  const std::string path = WriteSetupConfiguration(host, major, media.subVersion);
  if (!path.empty()) {
    System& sys = host.p.sys;
    PointAtSqlServer(host, request.sqlServerName, path);
    SetConfigValue(host, path, "SQLReplaceDB", "DROPDATABASE", ConfigMode::Attribute);
    SetConfigValue(host, path, "NavServiceServerName", "localhost", ConfigMode::Attribute);
    SetConfigValue(host, path, "NavHelpServerName", "localhost", ConfigMode::Attribute);
    SetConfigValue(host, path, "C:\\Program Files (x86)\\", sys.GetEnv("programfiles(x86)") + "\\",
                   ConfigMode::Replace);
    SetConfigValue(host, path, "C:\\program files\\", request.nativeProgramFiles + "\\", ConfigMode::Replace);
    // The web client of these releases does not install on Windows 11.
    if (IsWindows11OrLater(sys.WindowsVersion()) && (major < 11 || major == 13))
      SetConfigValue(host, path, "WebClient", "Absent", ConfigMode::Attribute);
  }
  LogLine(host, "Created: " + path);
  return path;
}

void EnableNetFx35(Host& host) {
  SetStatus(host, kStatusActivity, "Installing DotNETFX3.5");
  RunPowerShell(host,
                "If ((Get-WindowsOptionalFeature -online -FeatureName NetFX3).state -NE \"Enabled\") {\r\n"
                "Enable-WindowsOptionalFeature -Online -FeatureName NetFx3 -All}",
                {});
  SetStatus(host, kStatusActivity, "Ready...");
}

std::string SetupInstallParameters(const std::string& logPath, const std::string& configPath) {
  return "/log " + CmdArgument(logPath) + " /quiet /config " + CmdArgument(configPath);
}

std::string SetupInstallLogLine(const std::string& setupPath, const std::string& logPath,
                                const std::string& configPath) {
  return "Installing: " + setupPath + " /log " + CmdArgument(logPath) + " /config " + CmdArgument(configPath);
}

CommandOutcome InstallFromDvd(Host& host, const Request& request) {
  const Media& media = request.media;
  // Media read earlier leave a configuration behind when later media hold no
  // product; without media there is no setup.exe to run.
  const std::string& configPath = media.setupConfigPath;
  if (media.source.empty() || configPath.empty()) {
    LogLine(host, "No installation media chosen: choose the media with setup.exe first");
    return {Failed("no installation media are chosen")};
  }
  if (auto missing = MissingMediaFolder(host, media, "Install from DVD")) return {*missing};
  const SetupFiles files{JoinPath(media.source, "setup.exe"), host.p.sys.GetEnv("temp") + "\\NavInstall.log",
                         configPath};

  if (!InstallWanted(host, request)) {
    LogLine(host, "The installed version stays; nothing was installed, stopped or changed");
    return {Done(media.productFolderName + " " + media.productText + " was there already, nothing was installed")};
  }
  EnableNetFx35(host);
  PointAtSqlServer(host, request.sqlServerName, configPath);
  SetStatus(host, kStatusActivity, "Stopping services");
  std::vector<std::string> names = StopRunningServices(host);
  RemoveInstalledVersion(host, request, files.setup);
  NameTheServiceAccount(host, configPath);
  RunSetup(host, files);
  CopySetupLog(host, files.log);
  // Setup starts the services it installs: they are stopped once more, and
  // started with the others once they depend on port sharing.
  SetStatus(host, kStatusActivity, "starting services");
  for (const std::string& name : StopRunningServices(host)) names.push_back(name);
  StartOnPortSharing(host, names);
  SetStatus(host, kStatusActivity, "Ready");
  return {CheckProductInstalled(host, media), true, true};
}

}  // namespace ferrule
