#include "product/webclients.h"

#include "common/text.h"
#include "product/iis.h"
#include "sysaccess/fileindex.h"
#include "sysaccess/folders.h"
#include "sysaccess/refusals.h"
#include "sysaccess/versioninfo.h"

namespace ferrule {

namespace {

// Deletes the folder and reports it the way the removal steps do.
bool DeleteReported(Host& host, const std::string& folder, const char* success, const char* failure) {
  LogLine(host, "Delete directory " + folder);
  const bool gone = DeleteFolderTree(host, folder);
  LogLine(host, gone ? success : failure);
  return gone;
}

// The release of the web client an IIS folder holds, as WebVersionNumber
// reads it from one of its libraries.
int InstalledWebVersion(Host& host, const std::string& iisFolder) {
  std::string version = ReadFileVersionInfo(host, iisFolder + "\\webclient\\bin\\Microsoft.Dynamics.Nav.Watson.dll",
                                            kFileVersion, false);
  if (Trim(version).empty())
    version = ReadFileVersionInfo(host, iisFolder + "\\Microsoft.Dynamics.Nav.Client.WebClient.dll", kFileVersion, false);
  return WebVersionNumber(version);
}

// Web clients before release 11 leave their compiled pages below the
// framework folder and their settings in the program data.
bool DeleteCompiledWebClient(Host& host, const std::string& name, int webVersion) {
  bool ok = true;
  const std::string marker = name + "_webclient";
  const std::string index =
      IndexFolder(host, host.p.sys.GetEnv("systemroot") + "\\Microsoft.NET\\Framework64\\", "*.*", "/s");
  const std::string path = FindInIndex(host, index, marker, "|", false);
  if (!path.empty()) {
    // The folder named after the instance, wherever below the framework
    // folder the compiler put it.
    const std::size_t at = ToLower(path).find(ToLower(marker));
    const std::size_t slash = path.rfind('\\', at);
    const std::string folder = path.substr(0, slash == std::string::npos ? 0 : slash) + "\\" + marker;
    ok = DeleteReported(host, folder, "Success!", "Failed");
  }
  const std::string programData = host.p.sys.GetEnv("programdata") + "\\Microsoft\\Microsoft Dynamics NAV\\" +
                                  std::to_string(webVersion) + "\\Web Client\\" + name;
  return DeleteReported(host, programData, "success!", "failed") && ok;
}

}  // namespace

bool DeleteWebClient(Host& host, const std::string& webInstance) {
  const std::string& name = webInstance;
  if (!CmdSafe(host, "server instance name", name)) return false;
  const std::string iisRoot = IisRootFolder(host);
  std::string appPath;
  for (const std::string& line : RunAppCmd(host, "list app"))
    if (NamesApplication(line, name)) appPath = AppCmdQuotedSite(line) + "/" + name;
  if (appPath.empty()) {
    LogLine(host, "no app " + name + " found");
    return false;
  }
  if (!CmdSafe(host, "application path", appPath)) return false;

  const std::string iisFolder = iisRoot + "\\" + name;
  const int webVersion = InstalledWebVersion(host, iisFolder);

  // The sites let go of the web client's files while it is taken out, and
  // serve the other web clients again after.
  const std::vector<std::string> stopped = StopWebClientSites(host);
  RunAppCmd(host, "delete vdir \"" + appPath + "/WebClient/Resources/ExtractedResources\"");
  RunAppCmd(host, "delete vdir \"" + appPath + "\"");
  const std::string deleteApp = "delete app \"" + appPath + (webVersion < 110 ? "/WebClient\"" : "\"");
  LogLine(host, deleteApp);
  RunAppCmd(host, deleteApp);

  bool ok = DeleteReported(host, iisFolder, "success!", "Failed");
  if (webVersion < 110) ok = DeleteCompiledWebClient(host, name, webVersion) && ok;
  StartSitesAgain(host, stopped, "");
  return ok;
}

}  // namespace ferrule
