#include "media/detection.h"

#include <cstdlib>

#include "common/text.h"
#include "media/setup.h"
#include "shell/layout.h"
#include "shell/log.h"
#include "sysaccess/fileindex.h"
#include "sysaccess/versioninfo.h"

namespace ferrule {

int VersionField(const std::string& version, int n) {
  const std::string field = ListField(ReplaceAll(version, ".", "|"), static_cast<std::size_t>(n));
  long value = 0;
  std::size_t i = 0;
  while (i < field.size() && field[i] >= '0' && field[i] <= '9' && value < 100000000) value = value * 10 + (field[i++] - '0');
  return static_cast<int>(value);
}

namespace {

bool NonEmptyFile(App& app, const std::string& path) {
  const std::optional<std::uint64_t> size = app.p.fs.FileSize(path);
  return !path.empty() && size && *size > 0;
}

void FindProduct(App& app) {
  MediaState& media = app.media;
  media.hasDevelopmentEnvironment = false;
  const std::string finsql = FindInIndex(app, media.index, "finsql.exe", "|", false);
  if (NonEmptyFile(app, finsql)) {
    LogLine(app, "finSQL.exe found on DVD");
    media.hasDevelopmentEnvironment = true;
    media.productText = ReadFileVersionInfo(app, finsql, kProductVersion, false);
    return;
  }
  const std::string server = FindInIndex(app, media.index, "Microsoft.Dynamics.Nav.Server.exe", "|", false);
  if (NonEmptyFile(app, server)) {
    LogLine(app, "Microsoft Dynamics NAV Server found on DVD");
    const std::string version = ReadFileVersionInfo(app, server, kProductVersion, false);
    media.productText = version.substr(0, version.find('+'));
  }
}

// The folders right below the media's installers folder, in index order.
std::string FindLanguages(App& app) {
  const std::string root = app.env.installationSource + "installers\\";
  std::string languages;
  for (const std::string& entry : ListItems(FindInIndex(app, app.media.index, root, "|", true))) {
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

void SetInstallFolder(App& app) {
  System& sys = app.p.sys;
  std::string programFiles = sys.GetEnv("ProgramFiles(X86)");
  if (programFiles.empty()) programFiles = sys.GetEnv("ProgramFiles");
  std::string folder;
  if (app.media.majorVersion >= 12) {
    app.media.productFolderName = "Microsoft Dynamics 365";
    folder = programFiles + "\\Microsoft Dynamics 365 Business Central\\";
  } else {
    app.media.productFolderName = "Microsoft Dynamics NAV";
    folder = programFiles + "\\Microsoft Dynamics NAV";
  }
  app.p.ui.SetText(kInstallFolderField, folder);
  app.p.ui.SetTooltip(kInstallFolderField, "Install into: " + folder);
}

void OfferCredentialTypes(App& app) {
  Ui& ui = app.p.ui;
  auto has = [&](const std::string& item) {
    for (int i = 0; i < ui.ItemCount(kCredentialType); ++i)
      if (ui.ItemText(kCredentialType, i) == item) return true;
    return false;
  };
  if (app.media.majorVersion >= 7 && !has("NavUserPassword")) ui.InsertItem(kCredentialType, 2, "NavUserPassword");
  if (app.media.majorVersion >= 20 && !has("AccessControlService"))
    ui.InsertItem(kCredentialType, 3, "AccessControlService");
}


void CheckInstalledVersion(App& app) {
  const MediaState& media = app.media;
  const std::string version = std::to_string(media.majorVersion) + "." + std::to_string(media.subVersion);
  const std::string client = InstalledVersion(app, version, false);
  const std::string server = media.majorVersion >= 7 ? InstalledVersion(app, version, true) : client;
  LogLine(app, "Installed client version: " + media.productFolderName + " " + client);
  LogLine(app, "Installed server version: " + media.productFolderName + " " + server);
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
  app.media.alreadyInstalled = !(client.empty() && server.empty());
  if (!message.empty()) app.p.ui.MessageBox("Version not installed", message, MsgButtons::Ok, MsgIcon::Error);
}

}  // namespace

void RunMediaSteps(App& app) {
  Ui& ui = app.p.ui;
  MediaState& media = app.media;
  ui.SetText(kSourceField, "Indexing...");
  SetStatus(app, kStatusActivity, "Indexing...");
  media.index = app.env.installationSource.empty() ? "" : IndexFolder(app, app.env.installationSource, "*.*", "/s");
  if (media.index.empty()) {
    LogLine(app, "No files found, quitting");
    media.productText = "No DVD";
    app.env.installationSource.clear();
  }
  FindProduct(app);
  if (media.productText.empty()) {
    media.productText = "No Dynamics NAV DVD";
    app.env.installationSource.clear();
  }
  ui.SetText(kSourceField, "On DVD: " + media.productText);
  if (!app.env.installationSource.empty()) {
    media.majorVersion = VersionField(media.productText, 0);
    media.subVersion = VersionField(media.productText, 1);
    LogLine(app, "Global NAV version: " + std::to_string(media.majorVersion));
    LogLine(app, "NAV subversion: " + std::to_string(media.subVersion));
    media.languages = FindLanguages(app);
    LogLine(app, "Language(s): " + media.languages);
    SetInstallFolder(app);
    OfferCredentialTypes(app);
    CheckInstalledVersion(app);
  }
  PrepareSetupConfiguration(app);
  if (!app.env.installationSource.empty() && ui.GetText(kInstallationId).find(app.env.startId) != std::string::npos) {
    app.env.installationId = ReplaceAll(media.productText, ".", "_") + "_" + app.env.startId;
    ui.SetText(kInstallationId, app.env.installationId);
  }
}

std::string InstalledVersion(App& app, const std::string& version, bool view64) {
  const std::string list = ListInstalledProducts(app, app.media.productFolderName, version, view64);
  const std::size_t comma = list.find(',');
  if (comma == std::string::npos) return "";
  return list.substr(comma + 1, list.find('|', comma) - comma - 1);
}

}  // namespace ferrule
