#include "deploy/webclient.h"

#include <vector>

#include "common/path.h"
#include "common/text.h"
#include "deploy/checks.h"
#include "product/iis.h"
#include "product/instances.h"
#include "product/languagepacks.h"
#include "product/navpowershell.h"
#include "product/prechecks.h"
#include "product/webclients.h"
#include "sysaccess/fileindex.h"
#include "sysaccess/folders.h"
#include "sysaccess/powershell.h"
#include "sysaccess/process.h"
#include "sysaccess/refusals.h"

namespace ferrule {

namespace {

const char kAadWebInstance[] = "Ferrule_AAD";

// Every file of the folder and its subfolders into target, overwriting.
void CopyFilesInto(Host& host, const std::string& folder, const std::string& target) {
  FileSystem& fs = host.p.fs;
  for (const DirEntry& entry : fs.ListFolder(WithoutTrailingBackslashes(folder), "*")) {
    const std::string from = JoinPath(folder, entry.name);
    const std::string to = JoinPath(target, entry.name);
    if (entry.isFolder) {
      if (!fs.FolderExists(to)) fs.CreateFolder(to);
      CopyFilesInto(host, from, to);
      continue;
    }
    if (fs.FileExists(to)) fs.ClearReadOnly(to);
    if (!fs.CopyFile(from, to, true)) LogLine(host, "Copy of " + from + " failed");
    fs.ClearReadOnly(to);
  }
}

// The web instance's IIS folder takes the files of the published web client:
// its own JSON settings stay, everything else is replaced.
void RefreshPublishedFiles(Host& host, const Media& media, const std::string& target) {
  const std::string source = FolderOf(FindInIndex(host, media.index, "appsettings.json", "|", false));
  LogLine(host, "Copying Web Client from " + source + " to " + target);
  CopyFolder(host, source, target);
  const std::string publish = target + "WebPublish\\";
  LogLine(host, "Delete *.json files from " + publish);
  for (const DirEntry& entry : host.p.fs.ListFolder(WithoutTrailingBackslashes(publish), "*.json")) {
    if (entry.isFolder) continue;
    host.p.fs.ClearReadOnly(publish + entry.name);
    host.p.fs.DeleteFile(publish + entry.name);
  }
  LogLine(host, "Copy files from " + publish + " to " + target);
  CopyFilesInto(host, publish, target);
  LogLine(host, "Delete files from " + publish);
  DeleteFolderTree(host, publish);
}

void LinkWebClientFolder(Host& host, const std::string& iisRoot, const std::string& serverInstance,
                         const std::string& webInstance, const std::string& instanceFolder) {
  const std::string link = iisRoot + "\\" + webInstance + "\\WebClient";
  LogLine(host, "rmdir \"" + iisRoot + "\\" + serverInstance + "\\WebClient\"");
  RunCommand(host, "rmdir \"" + link + "\"");
  const std::string mklink = "mklink /d \"" + link + "\" \"" + instanceFolder + "Web Client\"";
  LogLine(host, mklink);
  RunCommand(host, mklink);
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

WebClientTarget WebClientTargetOf(Host& host, const Request& request, const std::string& name) {
  WebClientTarget t;
  t.name = name;
  t.credentialType = request.credentialType;
  t.aad = t.credentialType == "AccessControlService";
  t.web = t.aad ? kAadWebInstance : name;
  t.major = request.media.majorVersion;
  t.folderNumber = std::to_string(t.major) + std::to_string(request.media.subVersion);
  t.instanceFolder = NormaliseTargetFolder(request.installFolder + "\\" + name);
  t.publishFolder = t.instanceFolder + "web client\\WebPublish";
  t.iisRoot = IisRootFolder(host);
  return t;
}

// Every value the command lines and scripts take, before anything changes.
bool FitsCommandLines(Host& host, const Settings& s, const WebClientTarget& t) {
  return PsBareSafe(host, "credential type", t.credentialType) &&
         PsQuotedSafe(host, "HelpSiteUrl", s.helpSiteUrl) &&
         (t.major >= 11 ? PsQuotedSafe(host, "publish folder", t.publishFolder)
                        : CmdSafe(host, "instance folder", t.instanceFolder) &&
                              CmdSafe(host, "IIS root folder", t.iisRoot)) &&
         (!t.aad || (PsBareSafe(host, "AadApplicationId", s.aadApplicationId) &&
                     PsBareSafe(host, "AadAuthorityUrl", s.aadAuthorityUrl + "/" + s.aadTenantId)));
}

// From release 11 on the files come from the media's web client folder and
// are published by the cmdlet; before, the instance folder takes them with
// the language packs. False when that folder cannot be made.
bool CopyWebClientFiles(Host& host, const Media& media, const WebClientTarget& t) {
  std::string source = FolderOf(FindInIndex(host, media.index, "Instanceweb.config", "|", false));
  if (t.major >= 11) {
    source = media.source + "WebClient\\Microsoft Dynamics NAV\\" + t.folderNumber + "\\Web Client";
    LogLine(host, "Copy Web Client from " + source + " to " + t.instanceFolder);
    CopyFolder(host, source, t.instanceFolder);
    LogLine(host, "Publishfolder: " + t.publishFolder);
    return true;
  }
  LogLine(host, "Copy Web Client from " + source + " to " + t.instanceFolder);
  if (!CreateFolderPath(host, t.instanceFolder)) return false;
  CopyFolder(host, source, t.instanceFolder);
  CopyLanguagePacks(host, media, "Webclient\\PFILES", "Web Client", t.instanceFolder, true);
  return true;
}

std::string NewWebServerInstanceScript(const WebClientTarget& t) {
  std::string create = "New-NAVWebServerInstance -server localhost -serverinstance " + t.name +
                       " -WebServerInstance " + t.web + " -ClientServicesCredentialType " + t.credentialType;
  if (t.major >= 11) create += " -publishfolder \"" + t.publishFolder + "\"";
  return create + (t.major < 21 ? " -ClientServicesPort 7046" : " -ClientServicesPort 7085");
}

// The web server instance and its keys; what the cmdlet said when it made
// no instance ("" when it made one).
std::string ConfigureWebServerInstance(Host& host, const Request& request, const WebClientTarget& t) {
  const Settings& s = request.settings;
  const std::string& web = t.web;
  const bool appsModule = t.major <= 12;
  std::vector<std::string> made;
  auto runScript = [&](const std::string& script) {
    RunNavPowerShell(host, request.sql, t.name, script, false, appsModule, {},
                     [&](const std::vector<std::string>& lines) { made.insert(made.end(), lines.begin(), lines.end()); });
  };
  runScript(NewWebServerInstanceScript(t));
  const std::string refused = PsErrorOf(made);
  runScript("Set-NAVWebServerInstanceConfiguration -Keyname BaseHelpUrl -KeyValue \"" + s.helpSiteUrl +
            "/{0}/Dynamics365/business-central\" -WebServerInstance " + web);
  runScript("Set-NAVWebServerInstanceConfiguration -Keyname DNSIdentity -KeyValue QuillmarkFerrule -WebServerInstance " +
            web);
  if (!t.aad) return refused;
  runScript("Set-NavWebServerInstanceConfiguration -Keyname ClientServicesCredentialType -KeyValue "
            "AccessControlService -WebServerInstance " + web);
  runScript("Set-NavWebServerInstanceConfiguration -Keyname AADApplicationID -KeyValue " + s.aadApplicationId +
            " -WebServerInstance " + web);
  runScript("Set-NavWebServerInstanceConfiguration -Keyname AadAuthorityUri -KeyValue " + s.aadAuthorityUrl + "/" +
            s.aadTenantId + " -webServerInstance " + web);
  runScript("$ClientServicesPort=Get-NavServerConfiguration -Serverinstance " + t.name +
            " -keyname ClientServicesPort ; Set-NavWebServerInstanceConfiguration -keyname ClientServicesPort "
            "-KeyValue $ClientServicesPort -WebServerInstance " + web);
  return refused;
}

// The folder the site serves the client from: the web instance's IIS folder
// from release 11 on, before that the instance folder it is linked to.
std::string PublishWebClient(Host& host, const Media& media, const WebClientTarget& t) {
  if (t.major >= 11) {
    const std::string workingFolder = t.iisRoot + "\\" + t.web + "\\";
    RefreshPublishedFiles(host, media, workingFolder);
    return workingFolder;
  }
  LinkWebClientFolder(host, t.iisRoot, t.name, t.web, t.instanceFolder);
  return t.instanceFolder;
}

}  // namespace

CheckResult CopyWebClient(Host& host, const Request& request) {
  if (auto missing = MissingMediaFolder(host, request.media, "Copy Web Client")) return *missing;
  if (!ScriptHostTakes(host, "The shortcut folder", request.shortcutFolder))
    return Failed("the shortcut folder was refused, nothing was made");
  const std::string name =
      MakeInstanceName(host, request.installationId, request.credentialType, request.answers.shortenInstanceName);
  if (name.empty()) return Failed(kNoInstanceName);
  SetStatus(host, kStatusActivity, "Copying Web Client");
  const WebClientTarget target = WebClientTargetOf(host, request, name);
  if (!FitsCommandLines(host, request.settings, target)) return Failed("a value was refused, nothing was copied");
  // The web instance goes by its own name, the one it is made under again.
  DeleteWebClient(host, target.web);
  if (!CopyWebClientFiles(host, request.media, target))
    return Failed("the folder " + target.instanceFolder + " could not be made");
  const std::string refused = ConfigureWebServerInstance(host, request, target);
  const std::string workingFolder = PublishWebClient(host, request.media, target);
  CreateShortcut(host, "HTTPS://localhost/" + target.web + "/Webclient", request.shortcutFolder + "Webclient ", "", "",
                 workingFolder);
  BindWebClientSsl(host, target.web, true, request.settings.pfxExportPassword);
  const CheckResult listed = CheckWebClientApplication(host, target.web);
  // An application that stood before answers the listing all the same.
  if (!refused.empty())
    return Combine(listed, Failed("the web server instance " + target.web + " was not made: " + refused));
  return listed;
}

}  // namespace ferrule
