#include "extensions/extensions.h"
#include "services/navpowershell.h"

#include <cstddef>
#include <cstdlib>

#include "common/quote.h"
#include "common/text.h"
#include "database/users.h"
#include "deploy/files.h"
#include "extensions/checks.h"
#include "services/location.h"
#include "services/requests.h"
#include "shell/busy.h"
#include "shell/log.h"
#include "sysaccess/fileindex.h"
#include "sysaccess/powershell.h"
#include "sysaccess/process.h"
#include "sysaccess/versioninfo.h"

extern const unsigned char kAppInstallScript[];
extern const std::size_t kAppInstallScript_size;

namespace ferrule {

namespace {

const std::string kServicePrefix = "MicrosoftDynamicsNAVServer$";

// The work folder goes away with everything in it; a file that cannot be
// deleted keeps the folder, which is then reported.
void RemoveWorkFolder(App& app, const std::string& folder) {
  for (const DirEntry& entry : app.p.fs.ListFolder(folder, "*.*")) {
    if (entry.isFolder) continue;
    const std::string path = folder + "\\" + entry.name;
    app.p.fs.ClearReadOnly(path);
    app.p.fs.DeleteFile(path);
  }
  if (!app.p.fs.RemoveFolder(folder)) LogLine(app, "Deletion of directory " + folder + " failed");
}

}  // namespace

std::string_view AppInstallScript() {
  return {reinterpret_cast<const char*>(kAppInstallScript), kAppInstallScript_size};
}

std::string ProposedLicenceName(int majorVersion) {
  return majorVersion >= 22 ? "cronus.bclicense" : "cronus.flf";
}

std::string LicenceFilter(int majorVersion) {
  return majorVersion >= 22
             ? "BC License Files (*.BCLicense)|*.BCLicense|NAV License Files (*.FLF)|*.FLF|All files (*.*)|*.*"
             : "NAV License Files (*.FLF)|*.FLF|BC License Files (*.BCLicense)|*.BCLicense|All files (*.*)|*.*";
}

std::string LicenceImportScript(const std::string& instance, const std::string& licenceFile, int serverMajor) {
  std::string script = "Import-NavServerLicense " + PsLiteral(kServicePrefix + instance) + " -Licensefile \"" +
                       PsDoubleQuoted(licenceFile) + "\" -database NavDatabase\r\n";
  // Quoted: as a bare word, "$" + instance would be read as a variable.
  if (serverMajor < 14) script += "Restart-Service " + PsLiteral(kServicePrefix + instance);
  return script;
}

int ServerMajorVersion(App& app, const std::string& serverFolder) {
  const std::string version =
      ReadFileVersionInfo(app, serverFolder + "Microsoft.Dynamics.Nav.Server.exe", kFileVersion, false);
  return std::atoi(ListField(ReplaceAll(version, ".", "|"), 0).c_str());
}

void OnInstallLicense(App& app) {
  BusyScope busy(app);
  SetStatus(app, kStatusActivity, "Install License");
  const std::string id = app.env.installationId;
  const std::string instance = LocateServerInstance(app, id, LocateMode::Name);
  if (!IsServiceRunning(app, kServicePrefix + instance)) {
    app.p.ui.MessageBox("Service not running",
                        "Service " + kServicePrefix + instance + " is not running. Unable to import the license",
                        MsgButtons::Ok, MsgIcon::Warning);
    return LogResult(app, Failed("service " + kServicePrefix + instance + " is not running, no licence is imported"));
  }
  const int major = app.media.majorVersion;
  const std::string proposed = FindInIndex(app, app.media.index, ProposedLicenceName(major), "|", false);
  const std::vector<std::string> chosen =
      app.p.ui.OpenFiles("Select Licensefile", LicenceFilter(major), false, proposed);
  if (chosen.empty() || chosen.front().empty()) return LogResult(app, NotChecked("no licence file was chosen"));
  const int serverMajor = ServerMajorVersion(app, LocateServerInstance(app, id, LocateMode::Folder));
  RunNavPowerShell(app, id, LicenceImportScript(instance, chosen.front(), serverMajor), false, true, {});
  LogResult(app, CheckLicence(app, id, instance, chosen.front()));
}

void OnInstallExtensions(App& app) {
  BusyScope busy(app);
  SetStatus(app, kStatusActivity, "Install Extensions");
  const std::string id = app.env.installationId;
  const std::string instance = LocateServerInstance(app, id, LocateMode::Name);
  if (!InstallExtensions(app, instance)) return LogResult(app, Failed("the extensions were not handed to the server instance"));
  LogResult(app, CheckAppsInstalled(app, id, instance));
}

bool InstallExtensions(App& app, const std::string& instance) {
  // The script takes the instance as one argument of powershell -File: a
  // double quote would end it early, and a leading "-" makes it a parameter
  // name of its own.
  if (instance.find('"') != std::string::npos || (!instance.empty() && instance.front() == '-')) {
    return Refuse(app, "The server instance " + instance, "cannot be handed to the extension script");
  }
  const std::string guid = NewGuidText(app);
  const std::string folder = app.p.sys.GetEnv("temp") + "\\" + guid;
  // Without an identifier the "work folder" would be the temp folder itself,
  // whose files the clean-up at the end would delete.
  if (guid.empty() || !CreateFolderPath(app, folder)) {
    LogLine(app, "Could not create path " + folder + ". Quit operation");
    return false;
  }
  const std::string scriptPath = folder + "\\NavPowerShellScript.ps1";
  app.p.fs.WriteFile(scriptPath, std::string(AppInstallScript()));

  const std::vector<std::string> files =
      app.p.ui.OpenFiles("Please select file(s)", "Appfiles (*.app)|*.app|All files (*.*)|*.*", true, "");
  bool failed = false;
  for (const std::string& file : files) {
    LogLine(app, file);
    const std::string target = folder + "\\" + FileNameOf(file);
    if (!app.p.fs.CopyFile(file, target, true)) {
      LogLine(app, "Unable to copy " + file + " to " + target);
      failed = true;
    }
  }
  if (failed) {
    LogLine(app, "could not copy all files, extensions not installed");
  } else {
    RunPowerShellFile(app, scriptPath,
                      "-serverinstance " + CmdArgument(instance) + " -filepath " + CmdArgument(folder) +
                          " -SyncAllPublishers true",
                      false);
  }
  RemoveWorkFolder(app, folder);
  return !failed;
}

void RunPowerShellFile(App& app, const std::string& scriptPath, const std::string& parameters, bool visible) {
  const std::string rule(77, '&');
  LogLine(app, rule);
  LogLine(app, scriptPath);
  LogLine(app, parameters);
  if (IsFileReadable(app, scriptPath)) {
    LogLine(app, "Executing:" + scriptPath);
    const std::string command = "Powershell.exe -ExecutionPolicy RemoteSigned -noprofile -file " +
                                CmdArgument(scriptPath) + " " + parameters;
    RunCaptured(app, NativeCommandInterpreter(app), "/c " + command, app.p.sys.GetEnv("windir"), visible, {},
                [&](const std::vector<std::string>& lines) { LogLines(app, lines); });
  } else {
    LogLine(app, scriptPath + " does not exist, terminating");
  }
  LogLine(app, rule);
}

}  // namespace ferrule
