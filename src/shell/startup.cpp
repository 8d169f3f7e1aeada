#include "shell/startup.h"

#include "common/path.h"
#include "common/quote.h"
#include "common/text.h"
#include "media/cleanup.h"
#include "product/certificate.h"
#include "shell/availability.h"
#include "shell/busy.h"
#include "shell/layout.h"
#include "shell/log.h"
#include "shell/sqlselection.h"
#include "sysaccess/folders.h"
#include "sysaccess/encodings.h"
#include "sysaccess/keptlog.h"
#include "sysaccess/process.h"
#include "sysaccess/versioninfo.h"

namespace ferrule {

std::optional<NetUseMapping> ParseNetUseLine(const std::string& line) {
  const std::size_t colon = line.find(':');
  if (colon == std::string::npos || colon < 2 || line[colon - 2] != ' ') return std::nullopt;
  const std::size_t share = line.find("\\\\", colon);
  if (share == std::string::npos) return std::nullopt;
  std::size_t end = line.find("  ", share);
  if (end == std::string::npos) end = line.find('\n', share);
  if (end == std::string::npos) end = line.size();
  std::string remote = Trim(line.substr(share, end - share));
  for (char& c : remote)
    if (c == '\r' || c == '\n') c = ' ';
  NetUseMapping mapping{line.substr(colon - 1, 1), Trim(remote)};
  if (Trim(mapping.driveLetter).empty() || mapping.remotePath.empty()) return std::nullopt;
  return mapping;
}



void CarryOverDriveMappings(App& app) {
  const std::string listPath = app.p.sys.GetEnv("appdata") + "\\netuse.txt";
  const std::optional<std::string> saved = app.p.fs.ReadFile(listPath);
  if (!saved) return;
  const std::string comspec = app.p.sys.GetEnv("comspec");
  ShellRunAndWait(app, comspec, "/c net use * /d /yes");
  // netuse.txt holds what "net use" wrote into it: the OEM code page.
  for (const std::string& line : Split(Decode(app.p.sys, kConsoleToolText.reads, *saved), "\n")) {
    const std::optional<NetUseMapping> mapping = ParseNetUseLine(line);
    if (!mapping) continue;
    ShellRunAndWait(app, comspec,
                    "/c net use " + mapping->driveLetter + ": " + CmdArgument(mapping->remotePath));
  }
  app.p.fs.DeleteFile(listPath);
}

std::string RelaunchParameters(App& app) {
  // A path that ends in the file name: no backslash can escape its closing quote.
  return std::string(kSettingsSwitch) + " " + CmdArgument(StartFolder(app) + "ferrule.ini");
}

std::string SettingsPath(App& app) {
  const std::vector<std::string> arguments = app.p.sys.Arguments();
  for (std::size_t i = 0; i + 1 < arguments.size(); ++i)
    if (EqualsNoCase(arguments[i], kSettingsSwitch) && !arguments[i + 1].empty()) return arguments[i + 1];
  return StartFolder(app) + "ferrule.ini";
}

bool ClaimTheMachine(App& app) {
  std::string holder;
  app.claim = app.p.sys.ClaimOnlyRun("the Ferrule window", &holder);
  if (app.claim) return true;
  // Two runs would write the same batch and script files and change the
  // same services and databases: the second one runs nothing.
  app.p.dialogs.MessageBox("Ferrule", "Ferrule runs already on this machine: " + holder +
                                          ".\r\nOnly one Ferrule can run at a time; this one ends.",
                           MsgButtons::Ok, MsgIcon::Information);
  app.p.sys.ShowRunningWindow();
  return false;
}

bool ProcessStart(App& app) {
  System& sys = app.p.sys;
  if (!sys.IsAdmin()) {
    // The redirection target is quoted: an application-data folder under a
    // user name with a blank must still receive the file.
    ShellRunAndWait(app, sys.GetEnv("comspec"), "/c net use > \"" + sys.GetEnv("appdata") + "\\netuse.txt\"");
    sys.RelaunchElevated(sys.GetEnv("temp") + "\\" + FileNameOf(sys.ExecutablePath()), RelaunchParameters(app));
    return false;
  }
  if (!ClaimTheMachine(app)) return false;
  CarryOverDriveMappings(app);
  if (const std::optional<std::string> ini = app.p.fs.ReadFile(SettingsPath(app)))
    app.settings.Apply(DecodeEditedText(sys, *ini));
  app.env.programVersion = ReadFileVersionInfo(app, sys.ExecutablePath(), kFileVersion, false);

  LayoutInputs inputs;
  inputs.windows = sys.WindowsVersion();
  inputs.programFiles = sys.GetEnv("ProgramFiles");
  inputs.programFilesX86 = sys.GetEnv("ProgramFiles(X86)");
  inputs.userDomain = sys.GetEnv("Userdomain");
  inputs.userName = sys.GetEnv("Username");
  app.ui.Create(BuildWindowSpec(inputs));
  SetStatus(app, kStatusVersion, app.env.programVersion);

  app.env.mountedImagePath.clear();
  app.env.nativeProgramFiles = NativeProgramFiles(sys.GetEnv("programfiles"), sys.GetEnv("programfiles(x86)"));
  return true;
}

void ConnectSequence(App& app) {
  System& sys = app.p.sys;
  app.windowLog.Kept().Hold();
  LogLine(app, "Started from: " + StartFolder(app));
  LogLine(app, "programfiles:" + app.env.nativeProgramFiles);
  LogLine(app, "programfiles(x86):" + sys.GetEnv("programfiles(x86)"));
  EnsureCertificate(app, app.settings.pfxExportPassword);
  app.media.source.clear();
  app.env.startId = FormatStartId(sys.Now());
  app.env.installationId = app.env.startId;
  const std::string keptLogLine = KeepActivityLog(sys, app.windowLog.Kept(), app.settings, app.env.startId);
  app.env.quit = QuitRequest::None;
  SetBusy(app, true, 37);
  app.ui.SetText(kInstallationId, app.env.startId);
  ForgetInstanceLookup(app);
  ConnectToSqlServer(app);
  DisableControl(app, kInstallCronus, true);
  if (!keptLogLine.empty()) LogLine(app, keptLogLine);
  SetStatus(app, kStatusActivity, "Ready...");
}

int ExitProgram(App& app) {
  CleanUpAfterRun(app, app.env.tempFiles, app.env.mountedImagePath);
  return 0;
}

}  // namespace ferrule
