#include "deploy/webclient.h"
#include "services/navpowershell.h"

#include <vector>

#include "common/path.h"
#include "common/quote.h"
#include "common/text.h"
#include "deploy/certificate.h"
#include "deploy/files.h"
#include "services/requests.h"
#include "shell/busy.h"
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

std::vector<std::string> RunAppCmd(App& app, const std::string& arguments) {
  const std::string installPath = RegReadValue(app.p, RegRoot::LocalMachine, kInetStpKey, "InstallPath", true);
  if (installPath.empty()) {
    LogLine(app, "Could not find APPCMD.exe");
    return {};
  }
  const std::string appcmd = installPath + "\\appcmd.exe";
  if (!CmdSafe(app, "appcmd path", appcmd)) return {};
  LogLine(app, "Running " + appcmd + " " + arguments);
  std::vector<std::string> result;
  RunCaptured(app, appcmd, arguments, installPath, false, {}, [&](const std::string& line) {
    LogLine(app, line);
    result.push_back(line);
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
  std::string version = ReadFileVersionInfo(app, iisFolder + "\\webclient\\bin\\Microsoft.Dynamics.Nav.Watson.dll",
                                            kFileVersion, false);
  if (Trim(version).empty())
    version = ReadFileVersionInfo(app, iisFolder + "\\Microsoft.Dynamics.Nav.Client.WebClient.dll", kFileVersion, false);
  const int webVersion = WebVersionNumber(version);

  BindWebClientSsl(app, "", false);
  RunAppCmd(app, "delete vdir \"" + appPath + "/WebClient/Resources/ExtractedResources\"");
  RunAppCmd(app, "delete vdir \"" + appPath + "\"");
  const std::string deleteApp = "delete app \"" + appPath + (webVersion < 110 ? "/WebClient\"" : "\"");
  LogLine(app, deleteApp);
  RunAppCmd(app, deleteApp);

  bool ok = DeleteReported(app, iisFolder, "success!", "Failed");
  if (webVersion < 110) {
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
      ok = DeleteReported(app, folder, "Success!", "Failed") && ok;
    }
    const std::string programData = app.p.sys.GetEnv("programdata") + "\\Microsoft\\Microsoft Dynamics NAV\\" +
                                    std::to_string(webVersion) + "\\Web Client\\" + name;
    ok = DeleteReported(app, programData, "success!", "failed") && ok;
  }
  return ok;
}

void OnCopyWebClient(App& app) {
  BeginBusy(app);
  const std::string name = MakeInstanceName(app, app.loop.credentialSuffix);
  if (name.empty()) {
    EndBusy(app);
    return;
  }
  const std::string credentialType = app.p.ui.GetText(kCredentialType);
  const bool aad = credentialType == "AccessControlService";
  const std::string web = aad ? kAadWebInstance : name;
  SetStatus(app, kStatusActivity, "Copying Web Client");

  const int major = app.media.majorVersion;
  const std::string folderNumber = std::to_string(major) + std::to_string(app.media.subVersion);
  const std::string instanceFolder = InstanceFolder(app, name);
  const std::string publishFolder = instanceFolder + "web client\\WebPublish";
  const std::string iisRoot = IisRootFolder(app);
  const Settings& s = app.settings;
  // Every value the command lines and scripts below take, before anything changes.
  const bool valid =
      PsBareSafe(app, "credential type", credentialType) &&
      PsQuotedSafe(app, "HelpSiteUrl", s.helpSiteUrl) &&
      (major >= 11 ? PsQuotedSafe(app, "publish folder", publishFolder)
                   : CmdSafe(app, "instance folder", instanceFolder) && CmdSafe(app, "IIS root folder", iisRoot)) &&
      (!aad || (PsBareSafe(app, "AadApplicationId", s.aadApplicationId) &&
                PsBareSafe(app, "AadAuthorityUrl", s.aadAuthorityUrl + "/" + s.aadTenantId)));
  if (!valid) {
    EndBusy(app);
    return;
  }

  DeleteWebClient(app, name);

  std::string source = FolderOf(FindInIndex(app, app.media.index, "Instanceweb.config", "|", false));
  std::string create = "New-NAVWebServerInstance -server localhost -serverinstance " + name + " -WebServerInstance " +
                       web + " -ClientServicesCredentialType " + credentialType;
  if (major >= 11) {
    source = app.env.installationSource + "WebClient\\Microsoft Dynamics NAV\\" + folderNumber + "\\Web Client";
    LogLine(app, "Copy Web Client from " + source + " to " + instanceFolder);
    CopyFolder(app, source, instanceFolder);
    LogLine(app, "Publishfolder: " + publishFolder);
    create += " -publishfolder \"" + publishFolder + "\"";
  } else {
    LogLine(app, "Copy Web Client from " + source + " to " + instanceFolder);
    if (!CreateFolderPath(app, instanceFolder)) {
      EndBusy(app);
      return;
    }
    CopyFolder(app, source, instanceFolder);
    for (const std::string& language : ListItems(app.media.languages)) {
      const std::string folder = app.env.installationSource + "installers\\" + language +
                                 "\\Webclient\\PFILES\\Microsoft Dynamics NAV\\" + folderNumber + "\\Web Client";
      LogLine(app, "Copy files from " + folder);
      CopyFolder(app, folder, instanceFolder);
    }
  }
  create += major < 21 ? " -ClientServicesPort 7046" : " -ClientServicesPort 7085";

  const bool appsModule = major <= 12;
  auto runScript = [&](const std::string& script) { RunNavPowerShell(app, name, script, false, appsModule, {}); };
  runScript(create);
  runScript("Set-NAVWebServerInstanceConfiguration -Keyname BaseHelpUrl -KeyValue \"" + s.helpSiteUrl +
            "/{0}/Dynamics365/business-central\" -WebServerInstance " + web);
  runScript("Set-NAVWebServerInstanceConfiguration -Keyname DNSIdentity -KeyValue QuillmarkFerrule -WebServerInstance " +
            web);
  if (aad) {
    runScript("Set-NavWebServerInstanceConfiguration -Keyname ClientServicesCredentialType -KeyValue "
              "AccessControlService -WebServerInstance " + web);
    runScript("Set-NavWebServerInstanceConfiguration -Keyname AADApplicationID -KeyValue " + s.aadApplicationId +
              " -WebServerInstance " + web);
    runScript("Set-NavWebServerInstanceConfiguration -Keyname AadAuthorityUri -KeyValue " + s.aadAuthorityUrl + "/" +
              s.aadTenantId + " -webServerInstance " + web);
    runScript("$ClientServicesPort=Get-NavServerConfiguration -Serverinstance " + name +
              " -keyname ClientServicesPort ; Set-NavWebServerInstanceConfiguration -keyname ClientServicesPort "
              "-KeyValue $ClientServicesPort -WebServerInstance " + web);
  }

  std::string workingFolder = instanceFolder;
  if (major >= 11) {
    workingFolder = iisRoot + "\\" + web + "\\";
    RefreshPublishedFiles(app, workingFolder);
  } else {
    LinkWebClientFolder(app, iisRoot, name, web, instanceFolder);
  }
  CreateShortcut(app, "HTTPS://localhost/" + web + "/Webclient", app.loop.shortcutFolder + "Webclient ", "", "",
                 workingFolder);
  BindWebClientSsl(app, web, true);
  EndBusy(app);
}

}  // namespace ferrule
