#include "sysaccess/powershell.h"

#include "common/quote.h"
#include "common/text.h"
#include "services/location.h"
#include "shell/log.h"
#include "sysaccess/ansifile.h"
#include "sysaccess/process.h"

namespace ferrule {

std::string PowerShellScriptPath(App& app) { return app.p.sys.GetEnv("temp") + "\\ferrule.ps1"; }

std::string PowerShellCommandLine(App& app) {
  // The script is invoked with "&" on a quoted path, so a temp folder under a
  // user name with a blank still names one file.
  return "Powershell.exe -ExecutionPolicy RemoteSigned -noprofile -command \"& '" +
         PsSingleQuoted(CmdQuotable(PowerShellScriptPath(app))) + "'\"";
}

namespace {

bool WriteScript(App& app, const std::string& script) {
  return WriteAnsiFile(app, PowerShellScriptPath(app), script + "\r\n");
}

}  // namespace

std::string RunPowerShell(App& app, const std::string& script, const EnvironmentAdditions& extra) {
  LogLine(app, "Execute:\r\n" + script);
  if (!WriteScript(app, script)) return "";
  std::string result;
  RunCaptured(app, NativeCommandInterpreter(app), "/c " + PowerShellCommandLine(app), app.p.sys.GetEnv("windir"),
              false, extra, [&](const std::string& line) {
                result += line + "\r\n";
                LogLine(app, line);
              });
  app.p.fs.DeleteFile(PowerShellScriptPath(app));
  return result;
}

bool RunNavPowerShell(App& app, const std::string& serverInstance, const std::string& script, bool visible,
                      bool withAppsModule, const EnvironmentAdditions& extra) {
  const std::string folder = LocateServerInstance(app, serverInstance, LocateMode::Folder);
  const bool hasModule = folder.size() >= 2 && (IsFileReadable(app, folder + "Microsoft.dynamics.nav.management.dll") ||
                                                IsFileReadable(app, folder + "Microsoft.dynamics.nav.management.psm1"));
  if (!hasModule) {
    LogLine(app, "Microsoft.dynamics.nav.management.dll Not found on [" + folder +
                     "]\r\n\r\nYou need To insert the programDVD Or have a service installed For this To work");
    LogLine(app, "Could not find servicelocation, aborting");
    return false;
  }
  const std::string quotedFolder = PsSingleQuoted(folder);
  const std::string preamble =
      withAppsModule ? "get-childitem '" + quotedFolder +
                           "Microsoft.Dynamics.Nav.Apps.Management.dll' -recurse | Import-module \r\n"
                           "get-childitem '" + quotedFolder +
                           "Microsoft.dynamics.nav.management.dll' -recurse | Import-Module \r\n"
                     : "Import-Module '" + quotedFolder + "navadmintool.ps1'\r\n";
  const std::string full = preamble + script;
  LogLine(app, "Executing:\r\n" + full);
  if (!WriteScript(app, full)) return true;
  RunCaptured(app, NativeCommandInterpreter(app), "/c " + PowerShellCommandLine(app), app.p.sys.GetEnv("windir"),
              visible, extra, [&](const std::string& line) { LogLine(app, line); });
  return true;
}

void RunPowerShellToFile(App& app, const std::string& script, const std::function<void(const std::string&)>& onLine) {
  LogLine(app, "Executing:\r\n" + script);
  if (!WriteScript(app, script)) return;
  // The redirection target is quoted for a temp folder with a blank.
  ShellRunAndWait(app, NativeCommandInterpreter(app),
                  "/c " + PowerShellCommandLine(app) + " > \"%temp%\\psoutput.txt\"");
  const std::string outputFile = app.p.sys.GetEnv("Temp") + "\\psoutput.txt";
  if (const std::optional<std::string> output = app.p.fs.ReadFile(outputFile)) {
    LineSplitter splitter;
    auto hand = [&](const std::string& line) {
      onLine(line);
      LogLine(app, line);
    };
    splitter.Feed(app.p.sys.AnsiToUtf8(*output), hand);
    splitter.Finish(hand);
    app.p.fs.DeleteFile(outputFile);
  }
  app.p.fs.DeleteFile(PowerShellScriptPath(app));
}

}  // namespace ferrule
