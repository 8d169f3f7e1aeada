#include "shell/startup.h"

#include <algorithm>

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
#include "sysaccess/tools.h"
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



namespace {

// The value after a switch of the program's arguments; "" without it.
std::string SwitchValue(App& app, const char* name) {
  const std::vector<std::string> arguments = app.p.sys.Arguments();
  for (std::size_t i = 0; i + 1 < arguments.size(); ++i)
    if (EqualsNoCase(arguments[i], name) && !arguments[i + 1].empty()) return arguments[i + 1];
  return "";
}

// The mappings a "net use" list names, by drive letter.
std::vector<NetUseMapping> MappingsOf(const std::string& list) {
  std::vector<NetUseMapping> mappings;
  for (const std::string& line : Split(list, "\n"))
    if (const std::optional<NetUseMapping> mapping = ParseNetUseLine(line)) mappings.push_back(*mapping);
  return mappings;
}

}  // namespace

std::string SavedMappingsPath(App& app) { return app.p.sys.GetEnv("appdata") + "\\netuse.txt"; }

void CarryOverDriveMappings(App& app) {
  // Only the list this start was handed: one a declined start left behind
  // is not this user's mappings of now.
  const std::string listPath = SwitchValue(app, kDrivesSwitch);
  if (listPath.empty()) return;
  const std::optional<std::string> saved = app.p.fs.ReadFile(listPath);
  if (!saved) return;
  // The elevated session sees the user's remembered connections too (they
  // are the user's, shared by both sessions): those stay as they are, and
  // only the letters this session lacks are mapped, for this session alone.
  std::vector<std::string> present;
  RunCaptured(app, SystemProgram(app, "net.exe"), "use", SystemFolder(app), false, {}, kConsoleToolText.reads,
              [&](const std::vector<std::string>& lines) {
                for (const std::string& line : lines)
                  if (const std::optional<NetUseMapping> mapping = ParseNetUseLine(line))
                    present.push_back(ToUpper(mapping->driveLetter));
              });
  // netuse.txt holds what "net use" wrote into it: the OEM code page.
  for (const NetUseMapping& mapping : MappingsOf(Decode(app.p.sys, kConsoleToolText.reads, *saved))) {
    if (std::find(present.begin(), present.end(), ToUpper(mapping.driveLetter)) != present.end()) continue;
    RunSystemCommand(app, "net use " + mapping.driveLetter + ": " + CmdArgument(mapping.remotePath) +
                              " /persistent:no");
  }
  app.p.fs.DeleteFile(listPath);
}

std::string RelaunchParameters(App& app) {
  // Paths that end in a file name: no backslash can escape their closing quotes.
  return std::string(kSettingsSwitch) + " " + CmdArgument(StartFolder(app) + "ferrule.ini") + " " + kDrivesSwitch +
         " " + CmdArgument(SavedMappingsPath(app));
}

std::string SettingsPath(App& app) {
  const std::string given = SwitchValue(app, kSettingsSwitch);
  return given.empty() ? StartFolder(app) + "ferrule.ini" : given;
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

namespace {

constexpr char kNeedsRights[] = "Ferrule installs and changes services, databases and program folders, which needs "
                                "administrative rights.";

// Without administrative rights: the user's drive mappings are saved for the
// elevated copy, which is started in their place. Always false: this
// process ends.
bool RelaunchElevated(App& app) {
  System& sys = app.p.sys;
  const std::string list = SavedMappingsPath(app);
  if (!SwitchValue(app, kDrivesSwitch).empty()) {
    // This is the relaunch, and it still has no rights (User Account Control
    // off, or an account that is no administrator): another relaunch would
    // only start the same again.
    app.p.fs.DeleteFile(SwitchValue(app, kDrivesSwitch));
    app.p.dialogs.MessageBox("Ferrule", std::string(kNeedsRights) +
                                            "\r\nIt was started with them asked for and still has none: this "
                                            "account is no administrator of this machine, or User Account Control "
                                            "is off. Start Ferrule as an administrator.",
                             MsgButtons::Ok, MsgIcon::Error);
    return false;
  }
  // The outer quotes are the ones cmd /c takes away; the program's path and
  // the redirection target keep theirs (an application-data folder under a
  // user name with a blank must still receive the file).
  ShellRunAndWait(app, CommandInterpreter(app),
                  "/c \"" + QuotedProgram(SystemProgram(app, "net.exe")) + " use > " + CmdArgument(list) + "\"");
  const std::string copy = sys.GetEnv("temp") + "\\" + FileNameOf(sys.ExecutablePath());
  const RelaunchOutcome outcome = sys.RelaunchElevated(copy, RelaunchParameters(app));
  if (outcome.kind == RelaunchOutcome::Started) return false;
  app.p.fs.DeleteFile(list);
  app.p.fs.DeleteFile(copy);
  app.p.dialogs.MessageBox("Ferrule",
                           std::string(kNeedsRights) + "\r\n" +
                               (outcome.kind == RelaunchOutcome::Declined
                                    ? "The request for them was declined; nothing was started or changed."
                                    : "Windows could not start Ferrule with them: " + outcome.reason +
                                          "\r\nNothing was changed."),
                           MsgButtons::Ok, MsgIcon::Warning);
  return false;
}

}  // namespace

bool ProcessStart(App& app) {
  System& sys = app.p.sys;
  if (!sys.IsAdmin()) return RelaunchElevated(app);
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
