#include "extensions/extensions.h"

#include <cstddef>

#include "common/quote.h"
#include "common/text.h"
#include "common/version.h"
#include "extensions/checks.h"
#include "product/instances.h"
#include "product/location.h"
#include "product/navpowershell.h"
#include "sysaccess/accounts.h"
#include "sysaccess/fileindex.h"
#include "sysaccess/folders.h"
#include "sysaccess/process.h"
#include "sysaccess/services.h"
#include "sysaccess/versioninfo.h"

extern const unsigned char kAppInstallScript[];
extern const std::size_t kAppInstallScript_size;

namespace ferrule {

namespace {

// The work folder goes away with everything in it; a file that cannot be
// deleted keeps the folder, which is then reported.
void RemoveWorkFolder(Host& host, const std::string& folder) {
  for (const DirEntry& entry : host.p.fs.ListFolder(folder, "*.*")) {
    if (entry.isFolder) continue;
    const std::string path = folder + "\\" + entry.name;
    host.p.fs.ClearReadOnly(path);
    host.p.fs.DeleteFile(path);
  }
  if (!host.p.fs.RemoveFolder(folder)) LogLine(host, "Deletion of directory " + folder + " failed");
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
  std::string script = "Import-NavServerLicense " + PsLiteral(ServerServiceName(instance)) + " -Licensefile \"" +
                       PsDoubleQuoted(licenceFile) + "\" -database NavDatabase\r\n";
  // Quoted: as a bare word, "$" + instance would be read as a variable.
  if (serverMajor < 14) script += "Restart-Service " + PsLiteral(ServerServiceName(instance));
  return script;
}

int ServerMajorVersion(Host& host, const std::string& serverFolder) {
  return VersionNumber(
      ReadFileVersionInfo(host, serverFolder + "Microsoft.Dynamics.Nav.Server.exe", kFileVersion, false), 0);
}

std::string MediaLicenceFile(Host& host, const Media& media) {
  return FindInIndex(host, media.index, ProposedLicenceName(media.majorVersion), "|", false);
}

CheckResult InstallLicense(Host& host, const Request& request) {
  SetStatus(host, kStatusActivity, "Install License");
  const std::string& id = request.installationId;
  const ServerInstance instance = LocateServerInstance(host, request.sql, id);
  const std::string service = ServerServiceName(instance.name);
  if (!IsServiceRunning(host, service)) {
    host.p.dialogs.MessageBox("Service not running",
                              "Service " + service + " is not running. Unable to import the license", MsgButtons::Ok,
                              MsgIcon::Warning);
    return Failed("service " + service + " is not running, no licence is imported");
  }
  const int major = request.media.majorVersion;
  std::string licenceFile;
  if (request.answers.licenceFile) {
    licenceFile = *request.answers.licenceFile;
  } else {
    const std::vector<std::string> chosen =
        host.p.dialogs.OpenFiles("Select Licensefile", LicenceFilter(major), false, MediaLicenceFile(host, request.media));
    if (!chosen.empty()) licenceFile = chosen.front();
  }
  if (licenceFile.empty()) return Failed("no licence file was chosen, nothing was imported");
  const int serverMajor = ServerMajorVersion(host, instance.folder);
  RunNavPowerShell(host, request.sql, id, LicenceImportScript(instance.name, licenceFile, serverMajor), false, true,
                   {});
  return CheckLicence(host, request.sql, id, instance.name, licenceFile);
}

CheckResult InstallExtensions(Host& host, const Request& request) {
  SetStatus(host, kStatusActivity, "Install Extensions");
  const std::string& id = request.installationId;
  const std::string instance = LocateServerInstance(host, request.sql, id).name;
  const std::optional<std::vector<std::string>> packages =
      PublishAndInstallApps(host, instance, request.answers.appFiles);
  if (!packages) return Failed("the extensions were not handed to the server instance");
  return CheckAppsInstalled(host, request.sql, id, instance, *packages);
}

std::optional<std::vector<std::string>> PublishAndInstallApps(
    Host& host, const std::string& instance, const std::optional<std::vector<std::string>>& appFiles) {
  // The script takes the instance as one argument of powershell -File: a
  // double quote would end it early, and a leading "-" makes it a parameter
  // name of its own.
  if (instance.find('"') != std::string::npos || (!instance.empty() && instance.front() == '-')) {
    Refuse(host, "The server instance " + instance, "cannot be handed to the extension script");
    return std::nullopt;
  }
  const std::string guid = NewGuidText(host);
  const std::string folder = host.p.sys.GetEnv("temp") + "\\" + guid;
  // Without an identifier the "work folder" would be the temp folder itself,
  // whose files the clean-up at the end would delete.
  if (guid.empty() || !CreateFolderPath(host, folder)) {
    LogLine(host, "Could not create path " + folder + ". Quit operation");
    return std::nullopt;
  }
  const std::string scriptPath = folder + "\\NavPowerShellScript.ps1";
  host.p.fs.WriteFile(scriptPath, std::string(AppInstallScript()));

  const std::vector<std::string> files =
      appFiles ? *appFiles
               : host.p.dialogs.OpenFiles("Please select file(s)", "Appfiles (*.app)|*.app|All files (*.*)|*.*", true,
                                          "");
  bool failed = false;
  for (const std::string& file : files) {
    LogLine(host, file);
    const std::string target = folder + "\\" + FileNameOf(file);
    if (!host.p.fs.CopyFile(file, target, true)) {
      LogLine(host, "Unable to copy " + file + " to " + target);
      failed = true;
    }
  }
  if (failed) {
    LogLine(host, "could not copy all files, extensions not installed");
  } else {
    RunPowerShellFile(host, scriptPath,
                      "-serverinstance " + CmdArgument(instance) + " -filepath " + CmdArgument(folder) +
                          " -SyncAllPublishers true",
                      false);
  }
  RemoveWorkFolder(host, folder);
  if (failed) return std::nullopt;
  return files;
}

void RunPowerShellFile(Host& host, const std::string& scriptPath, const std::string& parameters, bool visible) {
  const std::string rule(77, '&');
  LogLine(host, rule);
  LogLine(host, scriptPath);
  LogLine(host, parameters);
  if (IsFileReadable(host, scriptPath)) {
    LogLine(host, "Executing:" + scriptPath);
    const std::string command = QuotedProgram(PowerShellProgram(host)) +
                                " -ExecutionPolicy RemoteSigned -noprofile -file " + CmdArgument(scriptPath) + " " +
                                parameters;
    RunCaptured(host, CommandInterpreter(host), "/c \"" + command + "\"", SystemFolder(host), visible, {},
                kAppInstallText.reads, [&](const std::vector<std::string>& lines) { LogLines(host, lines); });
  } else {
    LogLine(host, scriptPath + " does not exist, terminating");
  }
  LogLine(host, rule);
}

}  // namespace ferrule
