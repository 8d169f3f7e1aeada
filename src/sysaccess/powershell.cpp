#include "sysaccess/powershell.h"

#include "common/quote.h"
#include "common/text.h"
#include "sysaccess/encodings.h"
#include "sysaccess/process.h"

namespace ferrule {

std::string PowerShellScriptPath(Host& host) { return host.p.sys.GetEnv("temp") + "\\ferrule.ps1"; }

std::string PowerShellCommandLine(Host& host) {
  // The script is invoked with "&" on a quoted path, so a temp folder under a
  // user name with a blank still names one file.
  return QuotedProgram(PowerShellProgram(host)) + " -ExecutionPolicy RemoteSigned -noprofile -command \"& '" +
         PsSingleQuoted(CmdQuotable(PowerShellScriptPath(host))) + "'\"";
}

namespace {

// The first line makes PowerShell write its output, to a pipe or a file, in
// UTF-8 instead of the console's OEM code page.
bool WriteScript(Host& host, const std::string& script) {
  return WriteToolFile(host, PowerShellScriptPath(host), std::string(kPowerShellUtf8Output) + "\r\n" + script + "\r\n",
                       kPowerShellText.writes);
}

}  // namespace

std::vector<std::string> RunPowerShell(Host& host, const std::string& script, const EnvironmentAdditions& extra,
                                       Lifetime lifetime) {
  LogLine(host, "Execute:\r\n" + script);
  if (!WriteScript(host, script)) return {};
  std::vector<std::string> result;
  RunCaptured(host, CommandInterpreter(host), "/c \"" + PowerShellCommandLine(host) + "\"", SystemFolder(host),
              false, extra, kPowerShellText.reads,
              [&](const std::vector<std::string>& lines) {
                result.insert(result.end(), lines.begin(), lines.end());
                LogLines(host, lines);
              },
              lifetime);
  host.p.fs.DeleteFile(PowerShellScriptPath(host));
  return result;
}

bool RunWithManagementModule(Host& host, const std::string& folder, const std::string& script, bool visible,
                             bool withAppsModule, const EnvironmentAdditions& extra,
                             const LinesHandler& onLines) {
  const bool hasModule = folder.size() >= 2 && (IsFileReadable(host, folder + "Microsoft.dynamics.nav.management.dll") ||
                                                IsFileReadable(host, folder + "Microsoft.dynamics.nav.management.psm1"));
  if (!hasModule) {
    LogLine(host, "Microsoft.dynamics.nav.management.dll Not found on [" + folder +
                     "]\r\n\r\nYou need To insert the programDVD Or have a service installed For this To work");
    LogLine(host, "Could not find servicelocation, aborting");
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
  LogLine(host, "Executing:\r\n" + full);
  if (!WriteScript(host, full)) return false;
  RunCaptured(host, CommandInterpreter(host), "/c \"" + PowerShellCommandLine(host) + "\"", SystemFolder(host),
              visible, extra, kPowerShellText.reads, [&](const std::vector<std::string>& lines) {
                LogLines(host, lines);
                if (onLines) onLines(lines);
              });
  return true;
}

void RunPowerShellToFile(Host& host, const std::string& script, const std::function<void(const std::string&)>& onLine) {
  LogLine(host, "Executing:\r\n" + script);
  if (!WriteScript(host, script)) return;
  // The redirection target is quoted for a temp folder with a blank.
  ShellRunAndWait(host, CommandInterpreter(host),
                  "/c \"" + PowerShellCommandLine(host) + " > \"%temp%\\psoutput.txt\"\"");
  const std::string outputFile = host.p.sys.GetEnv("Temp") + "\\psoutput.txt";
  if (const std::optional<std::string> output = host.p.fs.ReadFile(outputFile)) {
    LineSplitter splitter;
    std::vector<std::string> lines;
    auto hand = [&](const std::string& line) {
      onLine(line);
      lines.push_back(line);
    };
    splitter.Feed(Decode(host.p.sys, kPowerShellText.reads, *output), hand);
    splitter.Finish(hand);
    LogLines(host, lines);
    host.p.fs.DeleteFile(outputFile);
  }
  host.p.fs.DeleteFile(PowerShellScriptPath(host));
}

bool IsPsErrorLine(const std::string& line) {
  const std::string text = TrimWhite(line);
  return StartsWith(text, "+ FullyQualifiedErrorId") || StartsWith(text, "+ CategoryInfo");
}

std::string PsErrorOf(const std::vector<std::string>& lines) {
  bool error = false;
  for (const std::string& line : lines) error = error || IsPsErrorLine(line);
  if (!error) return "";
  for (const std::string& line : lines)
    if (!TrimWhite(line).empty()) return TrimWhite(line);
  return "";
}

}  // namespace ferrule
