#include "deploy/middletier.h"

#include <cstdlib>

#include "common/quote.h"
#include "common/text.h"
#include "deploy/checks.h"
#include "database/maintenance.h"
#include "database/users.h"
#include "deploy/certificate.h"
#include "deploy/config.h"
#include "deploy/files.h"
#include "services/inventory.h"
#include "services/location.h"
#include "services/requests.h"
#include "shell/busy.h"
#include "shell/prechecks.h"
#include "shell/layout.h"
#include "shell/log.h"
#include "shell/loop.h"
#include "shell/sqlselection.h"
#include "sql/batch.h"
#include "sysaccess/fileindex.h"
#include "sysaccess/process.h"
#include "sysaccess/versioninfo.h"

namespace ferrule {

namespace {

constexpr const char* kServerPrefix = "MicrosoftDynamicsNAVServer$";
constexpr const char* kWebServicesPrefix = "MicrosoftDynamicsNAVWS$";

// A service name goes into "sc config" unquoted: one that the command
// interpreter would read as more than a name is left alone.
bool IsPlainServiceName(const std::string& name) {
  if (name.empty()) return false;
  for (char c : name)
    if (c == ' ' || c == '\t' || c == '"' || c == '&' || c == '|' || c == '<' || c == '>' || c == '^' ||
        c == '%' || c == '(' || c == ')' || c == '\r' || c == '\n')
      return false;
  return true;
}

// The first "."-field of the program's FileVersion as a number; 0 when unreadable.
int ProgramMajorVersion(App& app, const std::string& programPath) {
  const std::string path = Trim(ReplaceAll(programPath, "\"", ""));
  const std::string version = ReadFileVersionInfo(app, path, kFileVersion, false);
  return std::atoi(version.substr(0, version.find('.')).c_str());
}

// Waits for a service to stop after a stop request: a check after each of
// five pauses of a second, the message after the sixth.
void WaitForStop(App& app, const std::string& serviceName) {
  for (int counter = 1;; ++counter) {
    app.p.sys.Sleep(1000);
    if (counter > 5) {
      LogLine(app, "Stop service " + serviceName + " failed within the given time limit");
      return;
    }
    if (IsServiceStopped(app, serviceName)) return;
  }
}

// What Copy MiddleTier works out from the form and the media before it
// changes anything.
struct MiddleTier {
  std::string name;
  int major = 0;
  std::vector<std::string> serviceNames;
  std::string instanceFolder;  // where the server files go
  std::string source;          // the media's server folder
  std::string credentialType;
};

MiddleTier MiddleTierOf(App& app, const std::string& name) {
  MiddleTier tier;
  tier.name = name;
  tier.major = app.media.majorVersion;
  tier.serviceNames = InstanceServiceNames(tier.major, name);
  tier.instanceFolder = NormaliseTargetFolder(app.p.ui.GetText(kInstallFolderField) + "\\" + name);
  tier.source = FolderOf(FindInIndex(app, app.media.index, "Microsoft.Dynamics.Nav.Server.exe.config", "|", false));
  tier.credentialType = app.p.ui.GetText(kCredentialType);
  return tier;
}

// A service of that name would hold its files.
void StopInstanceServices(App& app, const MiddleTier& tier) {
  for (const std::string& service : tier.serviceNames) RunCommand(app, "SC stop " + service);
}

// The media keep the Dutch resources in one of two layouts.
void CopyDutchResources(App& app, const std::string& instanceFolder) {
  const std::string& index = app.media.index;
  std::string dutch = ReplaceAll(FolderOf(FindInIndex(app, index, "\\SERVICE\\NLD\\", "|", false)), "NLD\\", "");
  if (dutch.empty())
    dutch = ReplaceAllNoCase(
        FolderOf(FindInIndex(app, index, "Service\\NL-nl\\Microsoft.Dynamics.NAV.Language.resources.dll", "|", false)),
        "Nl-nl\\", "");
  if (!dutch.empty()) CopyFolder(app, dutch, instanceFolder);
}

void CopyLanguagePacks(App& app, const MiddleTier& tier) {
  const std::string productFolder = std::to_string(tier.major) + std::to_string(app.media.subVersion);
  for (const std::string& language : ListItems(app.media.languages))
    CopyFolder(app,
               app.env.installationSource + "installers\\" + language + "\\server\\pfiles\\Microsoft Dynamics NAV\\" +
                   productFolder + "\\service",
               tier.instanceFolder);
}

// False when the instance's folder cannot be made: nothing else is done then.
bool CopyServerFiles(App& app, const MiddleTier& tier) {
  LogLine(app, "Copying Middle Tier from " + tier.source + " to " + tier.instanceFolder);
  if (!CreateFolderPath(app, tier.instanceFolder)) return false;
  CopyFolder(app, tier.source, tier.instanceFolder);
  CopyDutchResources(app, tier.instanceFolder);
  CopyLanguagePacks(app, tier);
  return true;
}

// The Windows service, and the dependencies of all product services; gives
// the folder the server program was copied to.
std::string CreateInstanceService(App& app, const MiddleTier& tier) {
  LogLine(app, "Create a new service with the name " + tier.name);
  const std::string serverFolder =
      FolderOf(ListField(IndexFolder(app, tier.instanceFolder, "Microsoft.Dynamics.Nav.Server.exe", "/s"), 0));
  for (const std::string& command : ServiceCreateCommands(tier.major, tier.name, serverFolder))
    RunCommand(app, command);
  SetServiceDependencies(app, "");
  return serverFolder;
}

void WriteServerSettings(App& app, const MiddleTier& tier, const std::string& serverFolder) {
  const std::string sqlServer = ReplaceAllNoCase(SqlServerName(app), "localhost", app.p.sys.GetEnv("computername"));
  const std::string configFile = serverFolder + "CustomSettings.config";
  for (const auto& [key, value] : ConnectionSettings(sqlServer, app.p.ui.GetText(kInstallationId), tier.name))
    SetConfigValue(app, configFile, key, value, ConfigMode::Attribute);
  const std::string thumbprint = EnsureCertificate(app);
  for (const auto& [key, value] : ServiceSettings(app.settings, tier.major, tier.credentialType, tier.name, thumbprint))
    SetConfigValue(app, configFile, key, value, ConfigMode::Attribute);
}

// The SOAP web services page.
void CreateWebServicesShortcut(App& app, const MiddleTier& tier, const std::string& serverFolder) {
  const std::string services = tier.credentialType == "AccessControlService"
                                   ? "HTTPS://localhost:7147/" + tier.name + "/WS/Services"
                                   : "HTTP://localhost:7047/" + tier.name + "/WS/Services";
  CreateShortcut(app, services, app.loop.shortcutFolder + "WebService webpage ", "", "", serverFolder);
}

// The service account needs the database before the service can start.
void GrantAccessAndStart(App& app, const MiddleTier& tier) {
  GrantServiceAccountAccess(app, app.p.ui.GetText(kInstallationId));
  app.p.sys.Sleep(1000);
  for (const std::string& service : tier.serviceNames) RunCommand(app, "SC start " + service);
}

void CreateAdministrationShellShortcut(App& app, int major, const std::string& serverFolder) {
  const std::string folder = PsSingleQuoted(serverFolder);
  if (major < 12)
    CreateShortcut(app, "Powershell", app.loop.shortcutFolder + "Microsoft Dynamics NAV Administration Shell",
                   "-noexit import-module '" + folder + "Microsoft.dynamics.nav.management.dll','" + folder +
                       "Microsoft.dynamics.nav.apps.management.dll';Get-Command -Module "
                       "Microsoft.Dynamics.Nav.Management, Microsoft.Dynamics.Nav.Apps.Management",
                   "", serverFolder);
  else
    CreateShortcut(app, "Powershell",
                   app.loop.shortcutFolder + "Microsoft Dynamics 365 Business Central Administration Shell",
                   "-noexit Get-ChildItem '" + folder +
                       "Microsoft.dynamics.nav.management.dll' -recurse | Import-Module ; Get-ChildItem '" + folder +
                       "Microsoft.dynamics.nav.apps.management.dll' -recurse | Import-Module;Get-Command -Module "
                       "Microsoft.Dynamics.Nav.Management, Microsoft.Dynamics.Nav.Apps.Management",
                   "", serverFolder);
}

// A port-sharing service started before the new one may keep it from
// starting: the user is told what to do.
void AdvisePortSharing(App& app) {
  LogLine(app, "Make sure that the new service is started.");
  LogLine(app, "If not, stop the original server, restart");
  LogLine(app, "the net tcp portsharing service, and start");
  LogLine(app, "the new service");
}

}  // namespace

std::vector<std::string> InstanceServiceNames(int majorVersion, const std::string& name) {
  std::vector<std::string> names{kServerPrefix + name};
  if (majorVersion == 6) names.push_back(kWebServicesPrefix + name);
  return names;
}

std::vector<std::string> ServiceCreateCommands(int majorVersion, const std::string& name,
                                               const std::string& serverFolder) {
  // The folder is followed by the program's name inside the quotes, so only
  // its double quotes go (its trailing backslash stays single).
  const std::string folder = ReplaceAll(serverFolder, "\"", "");
  if (majorVersion == 6) {
    const std::string program = " binpath= \"" + folder + "Microsoft.Dynamics.Nav.Server.exe $" + name +
                                "\" start= auto obj= \"NT Authority\\NetworkService\"";
    return {"SC Create " + std::string(kServerPrefix) + name + program +
                " type= own depend= NetTcpPortSharing Displayname= \"Microsoft Dynamics NAV Server [" + name + "]\"",
            "SC Create " + std::string(kWebServicesPrefix) + name + program +
                " type= share Displayname= \"Microsoft Dynamics NAV Business Web Services [" + name + "]\""};
  }
  if (majorVersion < 6) return {};
  const std::string display =
      majorVersion >= 12 ? "Microsoft Dynamics 365 Business Central Server [$" : "Microsoft Dynamics NAV Server [$";
  return {"SC Create " + std::string(kServerPrefix) + name + " binpath= \"\\\"" + folder +
          "Microsoft.Dynamics.Nav.Server.exe\\\" $" + name + " /config \\\"" + folder +
          "Microsoft.Dynamics.NAV.Server.exe.config\\\"\" start= auto obj= \"LocalSystem\" type= own depend= "
          "HTTP/NetTcpPortSharing Displayname= \"" +
          display + name + "]\""};
}

ConfigEntries ConnectionSettings(const std::string& sqlServerName, const std::string& database,
                                 const std::string& name) {
  ConfigEntries entries;
  const std::size_t first = sqlServerName.find('\\');
  entries.emplace_back("Databaseserver", sqlServerName.substr(0, first));
  if (first != std::string::npos) {
    const std::string rest = sqlServerName.substr(first + 1);
    const std::string instance = rest.substr(0, rest.find('\\'));
    if (!instance.empty()) entries.emplace_back("DatabaseInstance", instance);
  }
  entries.emplace_back("Databasename", database);
  entries.emplace_back("ServerInstance", name);
  return entries;
}

ConfigEntries ServiceSettings(const Settings& settings, int majorVersion, const std::string& credentialType,
                              const std::string& name, const std::string& thumbprint) {
  ConfigEntries entries{
      {"ServicesCertificateThumbprint", thumbprint},
      {"certificatethumbprint", thumbprint},
      {"ClientServicesCertificateThumbprint", thumbprint},
      {"ClientServicesCredentialType", credentialType},
      {"EnableSymbolLoadingAtServerStartup", "True"},
      {"DeveloperServicesEnabled", "True"},
  };
  if (credentialType == "AccessControlService") {
    const std::string tenant = settings.aadSignInUrl + "/" + settings.aadTenantId;
    entries.emplace_back("ValidAudiences", settings.aadApplicationId + ";" + settings.bcApiAudienceUrl +
                                               ";https://localhost;");
    if (majorVersion < 22)
      entries.emplace_back("ClientServicesFederationMetadataLocation",
                           tenant + "/FederationMetadata/2007-06/FederationMetadata.xml");
    else
      entries.emplace_back("ADOpenIDMetadataLocation", tenant + "/.well-known/openid-configuration");
    entries.emplace_back("AppIdUri", settings.aadAppIdUriBase + "/" + settings.aadApplicationId);
    entries.emplace_back("WSFederationLoginEndpoint",
                         tenant + "/wsfed?wa=wsignin1.0%26wtrealm=api://" + settings.aadTenantId +
                             "%26wreply=https://Localhost/Ferrule_AAD/SignIn");
    entries.emplace_back("OdataServicesPort", "7148");
    entries.emplace_back("OdataServicesSSLEnabled", "True");
    entries.emplace_back("SOAPServicesPort", "7147");
    entries.emplace_back("SOAPServicesSSLEnabled", "True");
    entries.emplace_back("PublicOdataBaseUrl", "https://localhost:7148/" + name);
    entries.emplace_back("PublicSoapBaseUrl", "https://localhost:7147/" + name);
    entries.emplace_back("AzureActiveDirectoryClientID", "00000000-0000-0000-0000-000000000000");
    entries.emplace_back("PublicWebBaseURL", "https://localhost/Ferrule_AAD/webclient");
  } else {
    entries.emplace_back("PublicWebBaseURL", "https://localhost/" + name + "/webclient");
    entries.emplace_back("ODataServicesPort", "7048");
    entries.emplace_back("SOAPServicesPort", "7047");
  }
  return entries;
}

std::string DependencyText(const std::string& serviceName, int programMajorVersion) {
  if (programMajorVersion >= 7) return " depend= NetTcpPortSharing/HTTP";
  return ContainsNoCase(serviceName, "MicrosoftDynamicsNAVWS") ? " depend= HTTP" : " depend= NetTcpPortSharing";
}

void SetServiceDependencies(App& app, const std::string& filter) {
  for (const ServiceRow& row : ListServices(app)) {
    if (ContainsNoCase(row.dependencies, "http") || ContainsNoCase(row.dependencies, "nettcpportsharing")) continue;
    const std::string& serviceName = row.serviceName;
    const std::string command =
        "sc config " + serviceName + DependencyText(serviceName, ProgramMajorVersion(app, row.program));
    if (!filter.empty() && !ContainsNoCase(serviceName, filter)) continue;
    if (!IsPlainServiceName(serviceName)) {
      LogLine(app, "Service name " + serviceName + " cannot be used on a command line. Not altered");
      continue;
    }
    LogLine(app, "Altering " + serviceName);
    const bool running = row.state == "running";
    if (running) {
      LogLine(app, "stop " + serviceName);
      RequestServiceStop(app, serviceName);
      WaitForStop(app, serviceName);
    }
    LogLine(app, "Execute " + command);
    RunCommand(app, command);
    if (running) {
      LogLine(app, "Start " + serviceName);
      RequestServiceStart(app, serviceName);
    }
  }
}

bool WebClientAvailable(int majorVersion, const OsVersion& windows) {
  return !((majorVersion < 11 || majorVersion == 13) && IsWindows11OrLater(windows));
}

std::string DeploymentServerFolder(App& app) {
  const std::string suffix = CredentialSuffix(app.p.ui.GetText(kCredentialType));
  return LocateServerInstance(app, app.p.ui.GetText(kInstallationId) + suffix, LocateMode::Folder);
}

void EnableDeploymentCommands(App& app, const std::string& folder) {
  // Without a server folder the names would be looked up in the current folder.
  const bool module = !folder.empty() && (IsFileReadable(app, folder + "Microsoft.dynamics.nav.management.dll") ||
                                          IsFileReadable(app, folder + "Microsoft.dynamics.nav.management.psm1"));
  if (module) {
    DisableControl(app, kInstallLicense, false);
    DisableControl(app, kInstallExtensions, false);
  } else {
    DisableControl(app, kInstallLicense, true);
  }
  DisableControl(app, kCopyWebClient, !WebClientAvailable(app.media.majorVersion, app.p.sys.WindowsVersion()));
}

void OnCopyMiddleTier(App& app) {
  BusyScope busy(app);
  if (!RequireMediaFolder(app, "Copy MiddleTier")) return;
  // A cancelled length question ends the command.
  const std::string name = MakeInstanceName(app, app.loop.credentialSuffix);
  if (name.empty()) return LogResult(app, NotChecked("no instance name was given"));
  SetStatus(app, kStatusActivity, "Copying Middle Tier");
  const MiddleTier tier = MiddleTierOf(app, name);
  StopInstanceServices(app, tier);
  if (!CopyServerFiles(app, tier))
    return LogResult(app, Failed("the folder " + tier.instanceFolder + " could not be made"));
  const std::string serverFolder = CreateInstanceService(app, tier);
  WriteServerSettings(app, tier, serverFolder);
  CreateWebServicesShortcut(app, tier, serverFolder);
  GrantAccessAndStart(app, tier);
  CreateAdministrationShellShortcut(app, tier.major, serverFolder);
  AdvisePortSharing(app);
  LogResult(app, CheckMiddleTier(app, tier.serviceNames, serverFolder + "CustomSettings.config",
                                 app.p.ui.GetText(kInstallationId), tier.name));
}

}  // namespace ferrule
