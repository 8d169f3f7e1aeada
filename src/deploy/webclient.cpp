#include "deploy/webclient.h"
#include "services/navpowershell.h"

#include <vector>

#include "common/path.h"
#include "common/quote.h"
#include "common/text.h"
#include "deploy/certificate.h"
#include "deploy/checks.h"
#include "deploy/files.h"
#include "services/requests.h"
#include "shell/busy.h"
#include "shell/prechecks.h"
#include "shell/layout.h"
#include "shell/log.h"
#include "sysaccess/fileindex.h"
#include "sysaccess/powershell.h"
#include "sysaccess/process.h"
#include "sysaccess/registry.h"
#include "sysaccess/versioninfo.h"

namespace ferrule {

namespace {

const char kInetStpKey[] = "SOFTWARE\\Microsoft\\InetStp";
const char kAadWebInstance[] = "Ferrule_AAD";

// Each check logs what it refuses, so that nothing runs half-way.
bool CmdSafe(App& app, const std::string& what, const std::string& value) {
  return FitsCmdQuotes(value) || Refuse(app, what, "holds a double quote or a line break", value);
}

bool PsQuotedSafe(App& app, const std::string& what, const std::string& value) {
  return FitsPsDoubleQuotes(value) ||
         Refuse(app, what, "holds a double quote, \"$\", \"`\" or a line break", value);
}

bool PsBareSafe(App& app, const std::string& what, const std::string& value) {
  return IsPsBareWord(value) ||
         Refuse(app, what, "is empty or holds a character a PowerShell argument cannot take", value);
}

// "Install to" + "\" + name + "\", every doubled backslash once.
std::string InstanceFolder(App& app, const std::string& name) {
  std::string folder = app.p.ui.GetText(kInstallFolderField) + "\\" + name + "\\";
  while (folder.find("\\\\") != std::string::npos) folder = ReplaceAll(folder, "\\\\", "\\");
  return folder;
}

// Deletes the folder and reports it the way the removal steps do.
bool DeleteReported(App& app, const std::string& folder, const char* success, const char* failure) {
  LogLine(app, "Delete directory " + folder);
  const bool gone = DeleteFolderTree(app, folder);
  LogLine(app, gone ? success : failure);
  return gone;
}

// Every file of the folder and its subfolders into target, overwriting.
void CopyFilesInto(App& app, const std::string& folder, const std::string& target) {
  FileSystem& fs = app.p.fs;
  for (const DirEntry& entry : fs.ListFolder(WithoutTrailingBackslashes(folder), "*")) {
    const std::string from = JoinPath(folder, entry.name);
    const std::string to = JoinPath(target, entry.name);
    if (entry.isFolder) {
      if (!fs.FolderExists(to)) fs.CreateFolder(to);
      CopyFilesInto(app, from, to);
      continue;
    }
    if (fs.FileExists(to)) fs.ClearReadOnly(to);
    if (!fs.CopyFile(from, to, true)) LogLine(app, "Copy of " + from + " failed");
    fs.ClearReadOnly(to);
  }
}

// The web instance's IIS folder takes the files of the published web client:
// its own JSON settings stay, everything else is replaced.
void RefreshPublishedFiles(App& app, const std::string& target) {
  const std::string source = FolderOf(FindInIndex(app, app.media.index, "appsettings.json", "|", false));
  LogLine(app, "Copying Web Client from " + source + " to " + target);
  CopyFolder(app, source, target);
  const std::string publish = target + "WebPublish\\";
  LogLine(app, "Delete *.json files from " + publish);
  for (const DirEntry& entry : app.p.fs.ListFolder(WithoutTrailingBackslashes(publish), "*.json")) {
    if (entry.isFolder) continue;
    app.p.fs.ClearReadOnly(publish + entry.name);
    app.p.fs.DeleteFile(publish + entry.name);
  }
  LogLine(app, "Copy files from " + publish + " to " + target);
  CopyFilesInto(app, publish, target);
  LogLine(app, "Delete files from " + publish);
  DeleteFolderTree(app, publish);
}

void LinkWebClientFolder(App& app, const std::string& iisRoot, const std::string& serverInstance,
                         const std::string& webInstance, const std::string& instanceFolder) {
  const std::string link = iisRoot + "\\" + webInstance + "\\WebClient";
  LogLine(app, "rmdir \"" + iisRoot + "\\" + serverInstance + "\\WebClient\"");
  RunCommand(app, "rmdir \"" + link + "\"");
  const std::string mklink = "mklink /d \"" + link + "\" \"" + instanceFolder + "Web Client\"";
  LogLine(app, mklink);
  RunCommand(app, mklink);
}

// The release of the web client an IIS folder holds, as WebVersionNumber
// reads it from one of its libraries.
int InstalledWebVersion(App& app, const std::string& iisFolder) {
  std::string version = ReadFileVersionInfo(app, iisFolder + "\\webclient\\bin\\Microsoft.Dynamics.Nav.Watson.dll",
                                            kFileVersion, false);
  if (Trim(version).empty())
    version = ReadFileVersionInfo(app, iisFolder + "\\Microsoft.Dynamics.Nav.Client.WebClient.dll", kFileVersion, false);
  return WebVersionNumber(version);
}

// Web clients before release 11 leave their compiled pages below the
// framework folder and their settings in the program data.
bool DeleteCompiledWebClient(App& app, const std::string& name, int webVersion) {
  bool ok = true;
  const std::string marker = name + "_webclient";
  const std::string index =
      IndexFolder(app, app.p.sys.GetEnv("systemroot") + "\\Microsoft.NET\\Framework64\\", "*.*", "/s");
  const std::string path = FindInIndex(app, index, marker, "|", false);
  if (!path.empty()) {
    // The folder named after the instance, wherever below the framework
    // folder the compiler put it.
    const std::size_t at = ToLower(path).find(ToLower(marker));
    const std::size_t slash = path.rfind('\\', at);
    const std::string folder = path.substr(0, slash == std::string::npos ? 0 : slash) + "\\" + marker;
    ok = DeleteReported(app, folder, "Success!", "Failed");
  }
  const std::string programData = app.p.sys.GetEnv("programdata") + "\\Microsoft\\Microsoft Dynamics NAV\\" +
                                  std::to_string(webVersion) + "\\Web Client\\" + name;
  return DeleteReported(app, programData, "success!", "failed") && ok;
}

// What Copy Web Client works out from the form and the media before it
// changes anything.
struct WebClientTarget {
  std::string name;  // the server instance
  std::string credentialType;
  bool aad = false;
  std::string web;  // the web server instance
  int major = 0;
  std::string folderNumber;  // the media's release folder, "110" and the like
  std::string instanceFolder;
  std::string publishFolder;
  std::string iisRoot;
};

WebClientTarget WebClientTargetOf(App& app, const std::string& name) {
  WebClientTarget t;
  t.name = name;
  t.credentialType = app.p.ui.GetText(kCredentialType);
  t.aad = t.credentialType == "AccessControlService";
  t.web = t.aad ? kAadWebInstance : name;
  t.major = app.media.majorVersion;
  t.folderNumber = std::to_string(t.major) + std::to_string(app.media.subVersion);
  t.instanceFolder = InstanceFolder(app, name);
  t.publishFolder = t.instanceFolder + "web client\\WebPublish";
  t.iisRoot = IisRootFolder(app);
  return t;
}

// Every value the command lines and scripts take, before anything changes.
bool FitsCommandLines(App& app, const WebClientTarget& t) {
  const Settings& s = app.settings;
  return PsBareSafe(app, "credential type", t.credentialType) &&
         PsQuotedSafe(app, "HelpSiteUrl", s.helpSiteUrl) &&
         (t.major >= 11 ? PsQuotedSafe(app, "publish folder", t.publishFolder)
                        : CmdSafe(app, "instance folder", t.instanceFolder) &&
                              CmdSafe(app, "IIS root folder", t.iisRoot)) &&
         (!t.aad || (PsBareSafe(app, "AadApplicationId", s.aadApplicationId) &&
                     PsBareSafe(app, "AadAuthorityUrl", s.aadAuthorityUrl + "/" + s.aadTenantId)));
}

// From release 11 on the files come from the media's web client folder and
// are published by the cmdlet; before, the instance folder takes them with
// the language packs. False when that folder cannot be made.
bool CopyWebClientFiles(App& app, const WebClientTarget& t) {
  std::string source = FolderOf(FindInIndex(app, app.media.index, "Instanceweb.config", "|", false));
  if (t.major >= 11) {
    source = app.env.installationSource + "WebClient\\Microsoft Dynamics NAV\\" + t.folderNumber + "\\Web Client";
    LogLine(app, "Copy Web Client from " + source + " to " + t.instanceFolder);
    CopyFolder(app, source, t.instanceFolder);
    LogLine(app, "Publishfolder: " + t.publishFolder);
    return true;
  }
  LogLine(app, "Copy Web Client from " + source + " to " + t.instanceFolder);
  if (!CreateFolderPath(app, t.instanceFolder)) return false;
  CopyFolder(app, source, t.instanceFolder);
  for (const std::string& language : ListItems(app.media.languages)) {
    const std::string folder = app.env.installationSource + "installers\\" + language +
                               "\\Webclient\\PFILES\\Microsoft Dynamics NAV\\" + t.folderNumber + "\\Web Client";
    LogLine(app, "Copy files from " + folder);
    CopyFolder(app, folder, t.instanceFolder);
  }
  return true;
}

std::string NewWebServerInstanceScript(const WebClientTarget& t) {
  std::string create = "New-NAVWebServerInstance -server localhost -serverinstance " + t.name +
                       " -WebServerInstance " + t.web + " -ClientServicesCredentialType " + t.credentialType;
  if (t.major >= 11) create += " -publishfolder \"" + t.publishFolder + "\"";
  return create + (t.major < 21 ? " -ClientServicesPort 7046" : " -ClientServicesPort 7085");
}

void ConfigureWebServerInstance(App& app, const WebClientTarget& t) {
  const Settings& s = app.settings;
  const std::string& web = t.web;
  const bool appsModule = t.major <= 12;
  auto runScript = [&](const std::string& script) { RunNavPowerShell(app, t.name, script, false, appsModule, {}); };
  runScript(NewWebServerInstanceScript(t));
  runScript("Set-NAVWebServerInstanceConfiguration -Keyname BaseHelpUrl -KeyValue \"" + s.helpSiteUrl +
            "/{0}/Dynamics365/business-central\" -WebServerInstance " + web);
  runScript("Set-NAVWebServerInstanceConfiguration -Keyname DNSIdentity -KeyValue QuillmarkFerrule -WebServerInstance " +
            web);
  if (!t.aad) return;
  runScript("Set-NavWebServerInstanceConfiguration -Keyname ClientServicesCredentialType -KeyValue "
            "AccessControlService -WebServerInstance " + web);
  runScript("Set-NavWebServerInstanceConfiguration -Keyname AADApplicationID -KeyValue " + s.aadApplicationId +
            " -WebServerInstance " + web);
  runScript("Set-NavWebServerInstanceConfiguration -Keyname AadAuthorityUri -KeyValue " + s.aadAuthorityUrl + "/" +
            s.aadTenantId + " -webServerInstance " + web);
  runScript("$ClientServicesPort=Get-NavServerConfiguration -Serverinstance " + t.name +
            " -keyname ClientServicesPort ; Set-NavWebServerInstanceConfiguration -keyname ClientServicesPort "
            "-KeyValue $ClientServicesPort -WebServerInstance " + web);
}

// The folder the site serves the client from: the web instance's IIS folder
// from release 11 on, before that the instance folder it is linked to.
std::string PublishWebClient(App& app, const WebClientTarget& t) {
  if (t.major >= 11) {
    const std::string workingFolder = t.iisRoot + "\\" + t.web + "\\";
    RefreshPublishedFiles(app, workingFolder);
    return workingFolder;
  }
  LinkWebClientFolder(app, t.iisRoot, t.name, t.web, t.instanceFolder);
  return t.instanceFolder;
}

}  // namespace

std::string AppCmdSiteName(const std::string& line) {
  const std::string head = line.substr(0, line.find('/'));
  const std::size_t quote = head.find('"');
  return quote == std::string::npos ? "" : head.substr(quote + 1);
}

std::string AppCmdQuotedSite(const std::string& line) {
  const std::size_t open = line.find('"');
  if (open == std::string::npos) return "";
  const std::size_t close = line.find('"', open + 1);
  const std::string quoted = line.substr(open + 1, close == std::string::npos ? std::string::npos : close - open - 1);
  return quoted.substr(0, quoted.find('/'));
}

int WebVersionNumber(const std::string& fileVersion) {
  const std::vector<std::string> fields = Split(Trim(fileVersion), ".");
  const std::string digits = fields[0] + (fields.size() > 1 ? fields[1] : "");
  if (digits.empty() || digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string::npos) return 0;
  return std::stoi(digits);
}

// IIS is part of 64-bit Windows and registers in the 64-bit view: that
// key is there whether or not a copy for 32-bit programs is.
std::string IisRootFolder(App& app) {
  return RegReadValue(app.p, RegRoot::LocalMachine, kInetStpKey, "PathWWWRoot", true);
}

std::vector<std::string> RunAppCmd(App& app, const std::string& arguments, bool announced) {
  const std::string installPath = RegReadValue(app.p, RegRoot::LocalMachine, kInetStpKey, "InstallPath", true);
  if (installPath.empty()) {
    LogLine(app, "Could not find APPCMD.exe");
    return {};
  }
  const std::string appcmd = installPath + "\\appcmd.exe";
  if (!CmdSafe(app, "appcmd path", appcmd)) return {};
  if (announced) LogLine(app, "Running " + appcmd + " " + arguments);
  std::vector<std::string> result;
  RunCaptured(app, appcmd, arguments, installPath, false, {}, [&](const std::vector<std::string>& lines) {
    LogLines(app, lines);
    result.insert(result.end(), lines.begin(), lines.end());
  });
  return result;
}

std::string BindWebClientSsl(App& app, const std::string& webInstance, bool bind) {
  if (webInstance.empty()) bind = false;
  std::vector<std::string> stopped;
  std::string site;
  for (const std::string& line : RunAppCmd(app, "List app")) {
    const std::string name = AppCmdSiteName(line);
    if (ContainsNoCase(name, "web client")) {
      bool seen = false;
      for (const std::string& s : stopped) seen = seen || EqualsNoCase(s, name);
      if (!seen) {
        stopped.push_back(name);
        if (CmdSafe(app, "site name", name)) RunAppCmd(app, "stop site \"" + name + "\"");
      }
    }
    // An empty name stops the sites only: it would match every application.
    if (!webInstance.empty() && line.size() > 1 && ContainsNoCase(line.substr(1), "/" + webInstance))
      site = AppCmdQuotedSite(line);
  }
  if (!bind || site.empty()) return site;
  const std::string thumbprint = EnsureCertificate(app);
  if (!thumbprint.empty() && PsQuotedSafe(app, "site name", site) && PsQuotedSafe(app, "thumbprint", thumbprint)) {
    RunPowerShell(app,
                  "Import-Module WebAdministration;cd iis:\\sslbindings;netsh http delete sslcert "
                  "hostnameport=localhost:443;$guid = [guid]::NewGuid().ToString(\"B\");"
                  "netsh http add sslcert hostnameport=localhost:443 certhash=\"" + thumbprint +
                      "\" certstorename=MY appid=$guid;"
                      "Remove-WebBinding -name \"" + site +
                      "\" -port 443 -ipaddress * -Protocol \"https\" -hostheader \"localhost\" -ErrorAction "
                      "SilentlyContinue;"
                      "New-WebBinding -name \"" + site +
                      "\" -IPAddress * -port 443 -Protocol \"https\" -SslFlags 1 -hostheader \"localhost\" "
                      "-ErrorAction SilentlyContinue;",
                  {});
  }
  if (CmdSafe(app, "site name", site)) RunAppCmd(app, "start site \"" + site + "\"");
  return site;
}

bool DeleteWebClient(App& app, const std::string& serverInstance) {
  const std::string& name = serverInstance;
  if (!CmdSafe(app, "server instance name", name)) return false;
  const std::string iisRoot = IisRootFolder(app);
  std::string appPath;
  for (const std::string& line : RunAppCmd(app, "list app"))
    if (ContainsNoCase(line, "/" + name)) appPath = AppCmdQuotedSite(line) + "/" + name;
  if (appPath.empty()) {
    LogLine(app, "no app " + name + " found");
    return false;
  }
  if (!CmdSafe(app, "application path", appPath)) return false;

  const std::string iisFolder = iisRoot + "\\" + name;
  const int webVersion = InstalledWebVersion(app, iisFolder);

  BindWebClientSsl(app, "", false);
  RunAppCmd(app, "delete vdir \"" + appPath + "/WebClient/Resources/ExtractedResources\"");
  RunAppCmd(app, "delete vdir \"" + appPath + "\"");
  const std::string deleteApp = "delete app \"" + appPath + (webVersion < 110 ? "/WebClient\"" : "\"");
  LogLine(app, deleteApp);
  RunAppCmd(app, deleteApp);

  bool ok = DeleteReported(app, iisFolder, "success!", "Failed");
  if (webVersion < 110) ok = DeleteCompiledWebClient(app, name, webVersion) && ok;
  return ok;
}

void OnCopyWebClient(App& app) {
  BusyScope busy(app);
  if (!RequireMediaFolder(app, "Copy Web Client")) return;
  const std::string name = MakeInstanceName(app, app.loop.credentialSuffix);
  if (name.empty()) return LogResult(app, NotChecked("no instance name was given"));
  SetStatus(app, kStatusActivity, "Copying Web Client");
  const WebClientTarget target = WebClientTargetOf(app, name);
  if (!FitsCommandLines(app, target)) return LogResult(app, Failed("a value was refused, nothing was copied"));
  DeleteWebClient(app, name);
  if (!CopyWebClientFiles(app, target))
    return LogResult(app, Failed("the folder " + target.instanceFolder + " could not be made"));
  ConfigureWebServerInstance(app, target);
  const std::string workingFolder = PublishWebClient(app, target);
  CreateShortcut(app, "HTTPS://localhost/" + target.web + "/Webclient", app.loop.shortcutFolder + "Webclient ", "", "",
                 workingFolder);
  BindWebClientSsl(app, target.web, true);
  LogResult(app, CheckWebClientApplication(app, target.web));
}

}  // namespace ferrule
