#include "deploy/clients.h"

#include "common/path.h"
#include "common/quote.h"
#include "common/text.h"
#include "database/checks.h"
#include "database/xprocs.h"
#include "deploy/checks.h"
#include "product/instances.h"
#include "product/languagepacks.h"
#include "product/prechecks.h"
#include "sysaccess/config.h"
#include "sysaccess/fileindex.h"
#include "sysaccess/folders.h"
#include "sysaccess/process.h"

namespace ferrule {

namespace {

constexpr const char* kClassicProgram = "fin.exe";
constexpr const char* kClientProgram = "Microsoft.Dynamics.Nav.Client.exe";
constexpr const char* kDevelopmentProgram = "finsql.exe";

// The folder of the first file of that name below folder, with its final
// backslash; "" when there is none.
std::string ClientFolder(Host& host, const std::string& folder, const std::string& program) {
  return FolderOf(ListField(IndexFolder(host, folder, program, "/s"), 0));
}

// The folder part of the first media file whose path holds part.
std::string MediaFolderOf(Host& host, const Media& media, const std::string& part) {
  return FolderOf(FindInIndex(host, media.index, part, "|", false));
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

void MakeShortcuts(Host& host, const std::string& shortcutFolder, const std::vector<ClientShortcut>& shortcuts,
                   const std::string& clientFolder) {
  for (const ClientShortcut& s : shortcuts)
    CreateShortcut(host, clientFolder + s.program, shortcutFolder + s.link, s.arguments, "", clientFolder);
}

// Runs the media's own set-up script, if they have one, on the client folder.
void RunNewSetupHook(Host& host, const std::string& source, const std::string& clientFolder) {
  if (!IsFileReadable(host, NewSetupScriptPath(source))) return;
  const std::string command = NewSetupCommand(source, clientFolder);
  LogLine(host, "running " + command);
  // The script may ask the user something: it gets a window of its own, with
  // its console for input and output, and the program waits for its end.
  // The outer quotes are the ones cmd /c strips, so the script's path may hold blanks.
  ShellRunAndWait(host, CommandInterpreter(host), "/c \"" + command + "\"", source, true);
}

// The client, its Dutch resources and the media's language packs.
void CopyRoleTailoredFiles(Host& host, const Media& media, const std::string& source, const std::string& folder) {
  CopyFolder(host, source, folder);
  CopyFolder(host,
             ReplaceAll(MediaFolderOf(host, media, "Microsoft.Dynamics.Framework.UI.WinForms.Controls.resources.dll"),
                        "nl-NL\\", ""),
             folder);
  CopyLanguagePacks(host, media, "RTC\\PFILES", "RoleTailored Client", folder, true);
}

// The user's client settings, pointed at this machine's instance; gives
// their path.
std::string WriteClientSettings(Host& host, const Request& request, const std::string& name) {
  const std::string settings = ClientSettingsPath(host, request.shortcutsForAllUsers, name);
  host.p.fs.CopyFile(FindInIndex(host, request.media.index, "ClientUserSettings.config", "|", false), settings, true);
  const std::string computer = host.p.sys.GetEnv("computername");
  const std::string& credentialType = request.credentialType;
  SetConfigValue(host, settings, "server", computer, ConfigMode::Attribute);
  SetConfigValue(host, settings, "ServerInstance", name, ConfigMode::Attribute);
  SetConfigValue(host, settings, "UnknownSPNhint", "(net.tcp://" + computer + ":7046/" + name + "/Service)=NoSpn;",
                 ConfigMode::Attribute);
  SetConfigValue(host, settings, "ClientServicesCredentialType", credentialType, ConfigMode::Attribute);
  SetConfigValue(host, settings, "ClientCredentialType", credentialType, ConfigMode::Attribute);
  return settings;
}

// A folder that cannot be made gets no files, but the media's set-up script
// still runs, on the folder as named. Gives the folder the client went to.
std::string DeployRoleTailoredClient(Host& host, const Request& request, const std::string& name) {
  const Media& media = request.media;
  SetStatus(host, kStatusActivity, "Copying RoleTailored Client");
  const std::string folder = NormaliseTargetFolder(request.installFolder + "\\" + name);
  const std::string source = MediaFolderOf(host, media, "Microsoft.Dynamics.Framework.UI.Winforms.dll");
  LogLine(host, "Copying Role Tailored Client from " + source + " to " + folder);
  std::string clientFolder = folder;
  if (CreateFolderPath(host, folder)) {
    CopyRoleTailoredFiles(host, media, source, folder);
    const std::string settings = WriteClientSettings(host, request, name);
    clientFolder = ClientFolder(host, folder, kClientProgram);
    MakeShortcuts(host, request.shortcutFolder,
                  RoleTailoredShortcuts(media.majorVersion, media.subVersion, settings, name, request.sqlServerName,
                                        request.installationId),
                  clientFolder);
    LogLine(host, "Shortcut created on desktop");
  }
  RunNewSetupHook(host, media.source, clientFolder);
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

std::string ClientSettingsPath(Host& host, bool allUsers, const std::string& instanceName) {
  const std::string profile = allUsers ? host.p.sys.GetEnv("AllUsersProfile") : host.p.sys.GetEnv("APPDATA");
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

CheckResult CopyClassicClient(Host& host, const Request& request) {
  const Media& media = request.media;
  if (auto missing = MissingMediaFolder(host, media, "Copy Classic Client")) return *missing;
  if (!ScriptHostTakes(host, "The shortcut folder", request.shortcutFolder) ||
      !ScriptHostTakes(host, "The installation ID", request.installationId) ||
      !ScriptHostTakes(host, "The installation folder", request.installFolder))
    return Failed("a value was refused, nothing was made");
  SetStatus(host, kStatusActivity, "Copying Classic Client");
  const std::string folder = NormaliseTargetFolder(request.installFolder + "\\" + request.installationId);
  const std::string source = MediaFolderOf(host, media, kClassicProgram);
  LogLine(host, "Copying classic client from " + source + " to " + folder);
  if (CreateFolderPath(host, folder)) {
    CopyFolder(host, source, folder);
    CopyFolder(host, MediaFolderOf(host, media, "CSide\\PFiles\\Microsoft Dynamics NAV\\60"), folder);
    const std::string clientFolder = ClientFolder(host, folder, kClassicProgram);
    MakeShortcuts(host, request.shortcutFolder,
                  ClassicShortcuts(media.majorVersion, request.installationId, request.sqlServerName), clientFolder);
    LogLine(host, "Shortcuts created on desktop");
  }
  // The client needs the procedures on its server: their failure is the command's.
  const std::string library = InstallExtendedProcedures(host, request.sql, media);
  const CheckResult files = CheckClientFiles(host, ClientFolder(host, folder, kClassicProgram) + kClassicProgram, "");
  if (library.empty())
    return Combine(files, Failed("the extended stored procedures' library could not be copied, no procedure is "
                                 "registered"));
  return Combine(files, CheckExtendedProcedures(host, request.sql, library));
}

CheckResult CopyRoleTailoredClient(Host& host, const Request& request) {
  if (auto missing = MissingMediaFolder(host, request.media, "Copy Role Tailored Client")) return *missing;
  if (!ScriptHostTakes(host, "The shortcut folder", request.shortcutFolder))
    return Failed("the shortcut folder was refused, nothing was made");
  const std::string name =
      MakeInstanceName(host, request.installationId, request.credentialType, request.answers.shortenInstanceName);
  const std::string clientFolder = name.empty() ? "" : DeployRoleTailoredClient(host, request, name);
  LogLine(host, "Root: " + request.media.source);
  if (name.empty()) return Failed(kNoInstanceName);
  return CheckClientFiles(host, clientFolder + kClientProgram,
                          ClientSettingsPath(host, request.shortcutsForAllUsers, name));
}

}  // namespace ferrule
