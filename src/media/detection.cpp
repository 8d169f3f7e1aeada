#include "media/detection.h"

#include <cstdlib>

#include "common/text.h"
#include "common/version.h"
#include "media/setup.h"
#include "sysaccess/fileindex.h"
#include "sysaccess/versioninfo.h"

namespace ferrule {

namespace {

bool NonEmptyFile(Host& host, const std::string& path) {
  const std::optional<std::uint64_t> size = host.p.fs.FileSize(path);
  return !path.empty() && size && *size > 0;
}

void FindProduct(Host& host, Media& media) {
  media.hasDevelopmentEnvironment = false;
  const std::string finsql = FindInIndex(host, media.index, "finsql.exe", "|", false);
  if (NonEmptyFile(host, finsql)) {
    LogLine(host, "finSQL.exe found on DVD");
    media.hasDevelopmentEnvironment = true;
    media.productText = ReadFileVersionInfo(host, finsql, kProductVersion, false);
    return;
  }
  const std::string server = FindInIndex(host, media.index, "Microsoft.Dynamics.Nav.Server.exe", "|", false);
  if (NonEmptyFile(host, server)) {
    LogLine(host, "Microsoft Dynamics NAV Server found on DVD");
    const std::string version = ReadFileVersionInfo(host, server, kProductVersion, false);
    media.productText = version.substr(0, version.find('+'));
  }
}

// The folders right below the media's installers folder, in index order.
std::string FindLanguages(Host& host, const Media& media) {
  const std::string root = media.source + "installers\\";
  std::string languages;
  for (const std::string& entry : ListItems(FindInIndex(host, media.index, root, "|", true))) {
    const std::size_t at = ToLower(entry).find(ToLower(root));
    if (at == std::string::npos) continue;
    const std::string rest = entry.substr(at + root.size());
    const std::size_t cut = rest.find('\\');
    if (cut == std::string::npos) continue;  // a file in installers itself
    const std::string language = rest.substr(0, cut);
    if (("|" + languages).find("|" + language + "|") == std::string::npos) languages += language + "|";
  }
  return languages;
}

void ProposeInstallFolder(Host& host, Media& media) {
  System& sys = host.p.sys;
  std::string programFiles = sys.GetEnv("ProgramFiles(X86)");
  if (programFiles.empty()) programFiles = sys.GetEnv("ProgramFiles");
  if (media.majorVersion >= 12) {
    media.productFolderName = "Microsoft Dynamics 365";
    media.installFolder = programFiles + "\\Microsoft Dynamics 365 Business Central\\";
  } else {
    media.productFolderName = "Microsoft Dynamics NAV";
    media.installFolder = programFiles + "\\Microsoft Dynamics NAV";
  }
}

void CheckInstalledVersion(Host& host, Media& media) {
  const std::string version = std::to_string(media.majorVersion) + "." + std::to_string(media.subVersion);
  const std::string client = InstalledVersion(host, media, version, false);
  const std::string server = media.majorVersion >= 7 ? InstalledVersion(host, media, version, true) : client;
  LogLine(host, "Installed client version: " + media.productFolderName + " " + client);
  LogLine(host, "Installed server version: " + media.productFolderName + " " + server);
  const std::string closing =
      ". This may result on non working services or clients. You can do a full install of this version of NAV "
      "using the Install from DVD button.";
  std::string message;
  if (client.empty() && server.empty())
    message = "There is no installation for " + media.productFolderName + " for version " + version + closing;
  else if (client.empty())
    message = "There is no client of " + media.productFolderName + " installed For version " + version + closing;
  else if (server.empty())
    message = "There is no service of " + media.productFolderName + " installed for version " + version + closing;
  media.alreadyInstalled = !(client.empty() && server.empty());
  if (!message.empty()) host.p.dialogs.MessageBox("Version not installed", message, MsgButtons::Ok, MsgIcon::Error);
}

}  // namespace

Media ReadMedia(Host& host, const Request& request, Media media) {
  SetStatus(host, kStatusActivity, "Indexing...");
  media.index = media.source.empty() ? "" : IndexFolder(host, media.source, "*.*", "/s");
  if (media.index.empty()) {
    LogLine(host, "No files found, quitting");
    media.productText = "No DVD";
    media.source.clear();
  }
  FindProduct(host, media);
  if (media.productText.empty()) {
    media.productText = "No Dynamics NAV DVD";
    media.source.clear();
  }
  if (!media.source.empty()) {
    media.majorVersion = VersionNumber(media.productText, 0);
    media.subVersion = VersionNumber(media.productText, 1);
    LogLine(host, "Global NAV version: " + std::to_string(media.majorVersion));
    LogLine(host, "NAV subversion: " + std::to_string(media.subVersion));
    media.languages = FindLanguages(host, media);
    LogLine(host, "Language(s): " + media.languages);
    ProposeInstallFolder(host, media);
    CheckInstalledVersion(host, media);
  }
  media.setupConfigPath = PrepareSetupConfiguration(host, request, media);
  return media;
}

std::string InstalledVersion(Host& host, const Media& media, const std::string& version, bool view64) {
  const std::string list = ListInstalledProducts(host, media.productFolderName, version, view64);
  const std::size_t comma = list.find(',');
  if (comma == std::string::npos) return "";
  return list.substr(comma + 1, list.find('|', comma) - comma - 1);
}

}  // namespace ferrule
