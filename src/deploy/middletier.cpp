#include "deploy/middletier.h"

#include "common/path.h"
#include "common/quote.h"
#include "common/text.h"
#include "common/version.h"
#include "database/users.h"
#include "deploy/checks.h"
#include "product/certificate.h"
#include "product/instances.h"
#include "product/languagepacks.h"
#include "product/prechecks.h"
#include "services/inventory.h"
#include "sysaccess/accounts.h"
#include "sysaccess/config.h"
#include "sysaccess/fileindex.h"
#include "sysaccess/folders.h"
#include "sysaccess/process.h"
#include "sysaccess/services.h"
#include "sysaccess/versioninfo.h"

namespace ferrule {

namespace {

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

// The first number of the program's FileVersion; 0 when unreadable.
int ProgramMajorVersion(Host& host, const std::string& programPath) {
  const std::string path = Trim(ReplaceAll(programPath, "\"", ""));
  return VersionNumber(ReadFileVersionInfo(host, path, kFileVersion, false), 0);
}

// What Copy MiddleTier works out from the request and the media before it
// changes anything.
struct MiddleTier {
  std::string name;
  int major = 0;
  std::vector<std::string> serviceNames;
  std::string instanceFolder;  // where the server files go
  std::string source;          // the media's server folder
  std::string credentialType;
};

MiddleTier MiddleTierOf(Host& host, const Request& request, const std::string& name) {
  MiddleTier tier;
  tier.name = name;
  tier.major = request.media.majorVersion;
  tier.serviceNames = InstanceServiceNames(tier.major, name);
  tier.instanceFolder = NormaliseTargetFolder(request.installFolder + "\\" + name);
  tier.source =
      FolderOf(FindInIndex(host, request.media.index, "Microsoft.Dynamics.Nav.Server.exe.config", "|", false));
  tier.credentialType = request.credentialType;
  return tier;
}

// A service of that name would hold its files.
// An instance made anew over one of the same name: its services have stopped
// before their files are written over.
void StopInstanceServices(Host& host, const MiddleTier& tier) {
  for (const std::string& service : tier.serviceNames) RunSystemCommand(host, "SC stop " + service);
  for (const std::string& service : tier.serviceNames) WaitForStop(host, service);
}

// The media keep the Dutch resources in one of two layouts.
void CopyDutchResources(Host& host, const Media& media, const std::string& instanceFolder) {
  const std::string& index = media.index;
  std::string dutch = ReplaceAll(FolderOf(FindInIndex(host, index, "\\SERVICE\\NLD\\", "|", false)), "NLD\\", "");
  if (dutch.empty())
    dutch = ReplaceAllNoCase(
        FolderOf(FindInIndex(host, index, "Service\\NL-nl\\Microsoft.Dynamics.NAV.Language.resources.dll", "|", false)),
        "Nl-nl\\", "");
  if (!dutch.empty()) CopyFolder(host, dutch, instanceFolder);
}

// False when the instance's folder cannot be made: nothing else is done then.
bool CopyServerFiles(Host& host, const Media& media, const MiddleTier& tier) {
  LogLine(host, "Copying Middle Tier from " + tier.source + " to " + tier.instanceFolder);
  if (!CreateFolderPath(host, tier.instanceFolder)) return false;
  CopyFolder(host, tier.source, tier.instanceFolder);
  CopyDutchResources(host, media, tier.instanceFolder);
  CopyLanguagePacks(host, media, "server\\pfiles", "service", tier.instanceFolder, false);
  return true;
}

// The Windows service, and the dependencies of all product services; gives
// the folder the server program was copied to.
std::string CreateInstanceService(Host& host, const MiddleTier& tier) {
  LogLine(host, "Create a new service with the name " + tier.name);
  const std::string serverFolder =
      FolderOf(ListField(IndexFolder(host, tier.instanceFolder, "Microsoft.Dynamics.Nav.Server.exe", "/s"), 0));
  for (const std::string& command : ServiceCreateCommands(tier.major, tier.name, serverFolder))
    RunSystemCommand(host, command);
  SetServiceDependencies(host, "");
  return serverFolder;
}

void WriteServerSettings(Host& host, const Request& request, const MiddleTier& tier, const std::string& serverFolder) {
  const std::string sqlServer =
      ReplaceAllNoCase(request.sqlServerName, "localhost", host.p.sys.GetEnv("computername"));
  const std::string configFile = serverFolder + "CustomSettings.config";
  for (const auto& [key, value] : ConnectionSettings(sqlServer, request.installationId, tier.name))
    SetConfigValue(host, configFile, key, value, ConfigMode::Attribute);
  const std::string thumbprint = EnsureCertificate(host, request.settings.pfxExportPassword);
  for (const auto& [key, value] :
       ServiceSettings(request.settings, tier.major, tier.credentialType, tier.name, thumbprint))
    SetConfigValue(host, configFile, key, value, ConfigMode::Attribute);
}

// The SOAP web services page.
void CreateWebServicesShortcut(Host& host, const Request& request, const MiddleTier& tier,
                               const std::string& serverFolder) {
  const std::string services = tier.credentialType == "AccessControlService"
                                   ? "HTTPS://localhost:7147/" + tier.name + "/WS/Services"
                                   : "HTTP://localhost:7047/" + tier.name + "/WS/Services";
  CreateShortcut(host, services, request.shortcutFolder + "WebService webpage ", "", "", serverFolder);
}

// The service account needs the database before the service can start.
void GrantAccessAndStart(Host& host, const Request& request, const MiddleTier& tier) {
  GrantServiceAccountAccess(host, request.sql, request.installationId);
  PauseForServices(host, 1000);
  for (const std::string& service : tier.serviceNames) RunSystemCommand(host, "SC start " + service);
  // The check reads the services once they run steadily or have stopped.
  for (const std::string& service : tier.serviceNames) WaitForSteadyRun(host, service);
}

void CreateAdministrationShellShortcut(Host& host, const Request& request, int major, const std::string& serverFolder) {
  const std::string folder = PsSingleQuoted(serverFolder);
  if (major < 12)
    CreateShortcut(host, "Powershell", request.shortcutFolder + "Microsoft Dynamics NAV Administration Shell",
                   "-noexit import-module '" + folder + "Microsoft.dynamics.nav.management.dll','" + folder +
                       "Microsoft.dynamics.nav.apps.management.dll';Get-Command -Module "
                       "Microsoft.Dynamics.Nav.Management, Microsoft.Dynamics.Nav.Apps.Management",
                   "", serverFolder);
  else
    CreateShortcut(host, "Powershell",
                   request.shortcutFolder + "Microsoft Dynamics 365 Business Central Administration Shell",
                   "-noexit Get-ChildItem '" + folder +
                       "Microsoft.dynamics.nav.management.dll' -recurse | Import-Module ; Get-ChildItem '" + folder +
                       "Microsoft.dynamics.nav.apps.management.dll' -recurse | Import-Module;Get-Command -Module "
                       "Microsoft.Dynamics.Nav.Management, Microsoft.Dynamics.Nav.Apps.Management",
                   "", serverFolder);
}

// A port-sharing service started before the new one may keep it from
// starting: the user is told what to do.
void AdvisePortSharing(Host& host) {
  LogLine(host, "Make sure that the new service is started.");
  LogLine(host, "If not, stop the original server, restart");
  LogLine(host, "the net tcp portsharing service, and start");
  LogLine(host, "the new service");
}

}  // namespace

std::vector<std::string> ServiceCreateCommands(int majorVersion, const std::string& name,
                                               const std::string& serverFolder) {
  // The folder is followed by the program's name inside the quotes, so only
  // its double quotes go (its trailing backslash stays single).
  const std::string folder = ReplaceAll(serverFolder, "\"", "");
  if (majorVersion == 6) {
    const std::string program = " binpath= \"" + folder + "Microsoft.Dynamics.Nav.Server.exe $" + name +
                                "\" start= auto obj= \"NT Authority\\NetworkService\"";
    return {"SC Create " + std::string(kServerServicePrefix) + name + program +
                " type= own depend= NetTcpPortSharing Displayname= \"Microsoft Dynamics NAV Server [" + name + "]\"",
            "SC Create " + std::string(kWebServicesPrefix) + name + program +
                " type= share Displayname= \"Microsoft Dynamics NAV Business Web Services [" + name + "]\""};
  }
  if (majorVersion < 6) return {};
  const std::string display =
      majorVersion >= 12 ? "Microsoft Dynamics 365 Business Central Server [$" : "Microsoft Dynamics NAV Server [$";
  return {"SC Create " + std::string(kServerServicePrefix) + name + " binpath= \"\\\"" + folder +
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
    entries.emplace_back("AzureActiveDirectoryClientID", kNullGuid);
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

void SetServiceDependencies(Host& host, const std::string& filter) {
  for (const ServiceRow& row : ReadServiceRows(host).value_or(std::vector<ServiceRow>{})) {
    // Only the product's server services: the machine's others keep their dependencies and keep running.
    if (!IsProductServer(row)) continue;
    if (ContainsNoCase(row.dependencies, "http") || ContainsNoCase(row.dependencies, "nettcpportsharing")) continue;
    const std::string& serviceName = row.serviceName;
    const std::string command =
        "sc config " + serviceName + DependencyText(serviceName, ProgramMajorVersion(host, row.program));
    if (!filter.empty() && !ContainsNoCase(serviceName, filter)) continue;
    if (!IsPlainServiceName(serviceName)) {
      LogLine(host, "Service name " + serviceName + " cannot be used on a command line. Not altered");
      continue;
    }
    LogLine(host, "Altering " + serviceName);
    const bool running = row.state == "running";
    if (running) {
      LogLine(host, "stop " + serviceName);
      RequestServiceStop(host, serviceName);
      WaitForServiceState(host, serviceName, kServiceStopped, 5,
                          "Stop service " + serviceName + " failed within the given time limit");
    }
    LogLine(host, "Execute " + command);
    RunSystemCommand(host, command);
    if (running) {
      LogLine(host, "Start " + serviceName);
      RequestServiceStart(host, serviceName);
    }
  }
}

CommandOutcome CopyMiddleTier(Host& host, const Request& request) {
  if (auto missing = MissingMediaFolder(host, request.media, "Copy MiddleTier")) return {*missing};
  if (!ScriptHostTakes(host, "The shortcut folder", request.shortcutFolder))
    return {Failed("the shortcut folder was refused, nothing was made")};
  // A cancelled length question ends the command.
  const std::string name =
      MakeInstanceName(host, request.installationId, request.credentialType, request.answers.shortenInstanceName);
  if (name.empty()) return {Failed(kNoInstanceName)};
  SetStatus(host, kStatusActivity, "Copying Middle Tier");
  const MiddleTier tier = MiddleTierOf(host, request, name);
  StopInstanceServices(host, tier);
  if (!CopyServerFiles(host, request.media, tier))
    return {Failed("the folder " + tier.instanceFolder + " could not be made")};
  const std::string serverFolder = CreateInstanceService(host, tier);
  WriteServerSettings(host, request, tier, serverFolder);
  CreateWebServicesShortcut(host, request, tier, serverFolder);
  GrantAccessAndStart(host, request, tier);
  CreateAdministrationShellShortcut(host, request, tier.major, serverFolder);
  AdvisePortSharing(host);
  return {CheckMiddleTier(host, tier.serviceNames, serverFolder + "CustomSettings.config", request.installationId,
                          tier.name),
          false, true};
}

}  // namespace ferrule
