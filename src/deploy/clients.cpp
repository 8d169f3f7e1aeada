#include "deploy/clients.h"

#include "common/path.h"
#include "common/quote.h"
#include "common/text.h"
#include "deploy/checks.h"
#include "database/maintenance.h"
#include "database/xprocs.h"
#include "deploy/config.h"
#include "deploy/files.h"
#include "services/requests.h"
#include "shell/busy.h"
#include "shell/prechecks.h"
#include "shell/layout.h"
#include "shell/log.h"
#include "shell/sqlselection.h"
#include "sql/batch.h"
#include "sysaccess/fileindex.h"
#include "sysaccess/process.h"

namespace ferrule {

namespace {

constexpr const char* kClassicProgram = "fin.exe";
constexpr const char* kClientProgram = "Microsoft.Dynamics.Nav.Client.exe";
constexpr const char* kDevelopmentProgram = "finsql.exe";

// The folder of the first file of that name below folder, with its final
// backslash; "" when there is none.
std::string ClientFolder(App& app, const std::string& folder, const std::string& program) {
  return FolderOf(ListField(IndexFolder(app, folder, program, "/s"), 0));
}

// The folder part of the first media file whose path holds part.
std::string MediaFolderOf(App& app, const std::string& part) {
  return FolderOf(FindInIndex(app, app.media.index, part, "|", false));
}

struct RoleTailoredNames {
  int major;
  int subVersion;  // -1: any
  const char* client;
  const char* development;  // nullptr: no development environment shortcut
};

// From 2013 on the client's link name ends with a blank, and so does the
// shortcut file's name before its extension.
constexpr RoleTailoredNames kRoleTailoredNames[] = {
    {6, -1, "Microsoft Dynamics NAV 2009", nullptr},
    {7, 0, "Microsoft Dynamics NAV 2013 ", "Microsoft Dynamics NAV 2013 development environment"},
    {7, 1, "Microsoft Dynamics NAV 2013 R2 ", "Microsoft Dynamics NAV 2013 R2 development environment"},
    {8, -1, "Microsoft Dynamics NAV 2015 ", "Microsoft Dynamics NAV 2015 development environment"},
    {9, -1, "Microsoft Dynamics NAV 2016 ", "Microsoft Dynamics NAV 2016 development environment"},
    {10, -1, "Microsoft Dynamics NAV 2017 ", "Microsoft Dynamics NAV 2017 development environment"},
    {11, -1, "Microsoft Dynamics NAV 2018 ", "Microsoft Dynamics NAV 2018 development environment"},
    {13, 0, "Microsoft Dynamics 365 Business Central RoleTailored Client ",
     "Microsoft Dynamics 365 Business Central development environment"},
    {14, 0, "Microsoft Dynamics 365 Business Central RoleTailored Client ",
     "Microsoft Dynamics 365 Business Central development environment"},
};

void MakeShortcuts(App& app, const std::vector<ClientShortcut>& shortcuts, const std::string& clientFolder) {
  for (const ClientShortcut& s : shortcuts)
    CreateShortcut(app, clientFolder + s.program, app.loop.shortcutFolder + s.link, s.arguments, "", clientFolder);
}

// Runs the media's own set-up script, if they have one, on the client folder.
void RunNewSetupHook(App& app, const std::string& clientFolder) {
  const std::string source = app.env.installationSource;
  if (!IsFileReadable(app, NewSetupScriptPath(source))) return;
  const std::string command = NewSetupCommand(source, clientFolder);
  LogLine(app, "running " + command);
  // The script may ask the user something: it gets a window of its own, with
  // its console for input and output, and the program waits for its end.
  // The outer quotes are the ones cmd /c strips, so the script's path may hold blanks.
  ShellRunAndWait(app, app.p.sys.GetEnv("comspec"), "/c \"" + command + "\"", source, true);
}

// The client, its Dutch resources and the media's language packs.
void CopyRoleTailoredFiles(App& app, const std::string& source, const std::string& folder) {
  CopyFolder(app, source, folder);
  CopyFolder(app,
             ReplaceAll(MediaFolderOf(app, "Microsoft.Dynamics.Framework.UI.WinForms.Controls.resources.dll"),
                        "nl-NL\\", ""),
             folder);
  const std::string release = std::to_string(app.media.majorVersion) + std::to_string(app.media.subVersion);
  for (const std::string& language : ListItems(app.media.languages)) {
    const std::string pack = app.env.installationSource + "installers\\" + language +
                             "\\RTC\\PFILES\\Microsoft Dynamics NAV\\" + release + "\\RoleTailored Client";
    LogLine(app, "Copy files from " + pack);
    CopyFolder(app, pack, folder);
  }
}

// The user's client settings, pointed at this machine's instance; gives
// their path.
std::string WriteClientSettings(App& app, const std::string& name) {
  const std::string settings = ClientSettingsPath(app, name);
  app.p.fs.CopyFile(FindInIndex(app, app.media.index, "ClientUserSettings.config", "|", false), settings, true);
  const std::string computer = app.p.sys.GetEnv("computername");
  const std::string credentialType = app.p.ui.GetText(kCredentialType);
  SetConfigValue(app, settings, "server", computer, ConfigMode::Attribute);
  SetConfigValue(app, settings, "ServerInstance", name, ConfigMode::Attribute);
  SetConfigValue(app, settings, "UnknownSPNhint", "(net.tcp://" + computer + ":7046/" + name + "/Service)=NoSpn;",
                 ConfigMode::Attribute);
  SetConfigValue(app, settings, "ClientServicesCredentialType", credentialType, ConfigMode::Attribute);
  SetConfigValue(app, settings, "ClientCredentialType", credentialType, ConfigMode::Attribute);
  return settings;
}

// A folder that cannot be made gets no files, but the media's set-up script
// still runs, on the folder as named. Gives the folder the client went to.
std::string DeployRoleTailoredClient(App& app, const std::string& name) {
  SetStatus(app, kStatusActivity, "Copying RoleTailored Client");
  const std::string folder = NormaliseTargetFolder(app.p.ui.GetText(kInstallFolderField) + "\\" + name);
  const std::string source = MediaFolderOf(app, "Microsoft.Dynamics.Framework.UI.Winforms.dll");
  LogLine(app, "Copying Role Tailored Client from " + source + " to " + folder);
  std::string clientFolder = folder;
  if (CreateFolderPath(app, folder)) {
    CopyRoleTailoredFiles(app, source, folder);
    const std::string settings = WriteClientSettings(app, name);
    clientFolder = ClientFolder(app, folder, kClientProgram);
    MakeShortcuts(app,
                  RoleTailoredShortcuts(app.media.majorVersion, app.media.subVersion, settings, name,
                                        SqlServerName(app), app.env.installationId),
                  clientFolder);
    LogLine(app, "Shortcut created on desktop");
  }
  RunNewSetupHook(app, clientFolder);
  return clientFolder;
}

}  // namespace

std::vector<ClientShortcut> ClassicShortcuts(int majorVersion, const std::string& installationId,
                                             const std::string& sqlServer) {
  std::string release;
  if (majorVersion == 6) release = "2009";
  if (majorVersion == 5) release = "5.0";
  if (release.empty()) return {};
  const std::string name = "Microsoft Dynamics NAV " + release + " Classic";
  return {{name, kClassicProgram, "id=" + installationId},
          {name + " With Microsoft SQL Server", kDevelopmentProgram,
           "id=" + installationId + ", servername=" + sqlServer + ", database=" + installationId}};
}

std::vector<ClientShortcut> RoleTailoredShortcuts(int majorVersion, int subVersion, const std::string& settingsFile,
                                                  const std::string& instanceName, const std::string& sqlServer,
                                                  const std::string& installationId) {
  for (const RoleTailoredNames& n : kRoleTailoredNames) {
    if (n.major != majorVersion || (n.subVersion >= 0 && n.subVersion != subVersion)) continue;
    std::vector<ClientShortcut> shortcuts{{n.client, kClientProgram, "-settings:\"" + settingsFile + "\""}};
    if (n.development)
      shortcuts.push_back({n.development, kDevelopmentProgram,
                           "id=" + instanceName + ", servername=" + sqlServer + ", database=" + installationId});
    return shortcuts;
  }
  return {};
}

std::string ClientSettingsPath(App& app, const std::string& instanceName) {
  const std::string profile = app.p.ui.IsChecked(kShortcutAllUsers) ? app.p.sys.GetEnv("AllUsersProfile")
                                                                    : app.p.sys.GetEnv("APPDATA");
  return profile + "\\" + instanceName + ".config";
}

std::string NewSetupScriptPath(const std::string& installationSource) {
  return JoinPath(installationSource, "NewSetup.cmd");
}

std::string NewSetupCommand(const std::string& installationSource, const std::string& clientFolder) {
  std::string command = "\"";
  command += CmdQuotable(WithoutTrailingBackslashes(installationSource));
  command += "\\newsetup.cmd\" ";
  command += CmdArgument(WithoutTrailingBackslashes(clientFolder));
  return command;
}

void OnCopyClassicClient(App& app) {
  BusyScope busy(app);
  if (!RequireMediaFolder(app, "Copy Classic Client")) return;
  SetStatus(app, kStatusActivity, "Copying Classic Client");
  const std::string folder = NormaliseTargetFolder(app.p.ui.GetText(kInstallFolderField) + "\\" + app.env.installationId);
  const std::string source = MediaFolderOf(app, kClassicProgram);
  LogLine(app, "Copying classic client from " + source + " to " + folder);
  if (CreateFolderPath(app, folder)) {
    CopyFolder(app, source, folder);
    CopyFolder(app, MediaFolderOf(app, "CSide\\PFiles\\Microsoft Dynamics NAV\\60"), folder);
    const std::string clientFolder = ClientFolder(app, folder, kClassicProgram);
    MakeShortcuts(app, ClassicShortcuts(app.media.majorVersion, app.env.installationId, SqlServerName(app)),
                  clientFolder);
    LogLine(app, "Shortcuts created on desktop");
  }
  InstallExtendedProcedures(app);
  LogResult(app, CheckClientFiles(app, ClientFolder(app, folder, kClassicProgram) + kClassicProgram, ""));
}

void OnCopyRoleTailoredClient(App& app) {
  BusyScope busy(app);
  if (!RequireMediaFolder(app, "Copy Role Tailored Client")) return;
  const std::string name = MakeInstanceName(app, app.loop.credentialSuffix);
  const std::string clientFolder = name.empty() ? "" : DeployRoleTailoredClient(app, name);
  LogLine(app, "Root: " + app.env.installationSource);
  if (name.empty()) return LogResult(app, NotChecked("no instance name was given"));
  LogResult(app, CheckClientFiles(app, clientFolder + kClientProgram, ClientSettingsPath(app, name)));
}

}  // namespace ferrule
