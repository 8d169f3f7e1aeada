#include "extensions/checks.h"

#include "common/quote.h"
#include "common/text.h"
#include "extensions/vscode.h"
#include "product/navpowershell.h"
#include "sysaccess/ansifile.h"
#include "sysaccess/process.h"

namespace ferrule {

namespace {

// The output of a script run with the management module; nullopt when the
// module is not there or the script cannot be written (nothing ran).
std::optional<std::vector<std::string>> RunForOutput(Host& host, const SqlTarget& target,
                                                     const std::string& installationId, const std::string& script,
                                                     bool withAppsModule, const EnvironmentAdditions& extra = {}) {
  // The script file is written in the ANSI code page.
  if (!FitsAnsiCodePage(host.p.sys, script)) return std::nullopt;
  std::vector<std::string> lines;
  if (!RunNavPowerShell(host, target, installationId, script, false, withAppsModule, extra,
                        [&](const std::vector<std::string>& read) { lines.insert(lines.end(), read.begin(), read.end()); }))
    return std::nullopt;
  return lines;
}

// The first line of an output that holds an error record (the record's
// message comes first); "" when it holds none.
std::string FirstErrorLine(const std::vector<std::string>& lines) {
  bool error = false;
  for (const std::string& line : lines) error = error || IsPsErrorLine(line);
  if (!error) return "";
  for (const std::string& line : lines)
    if (!TrimWhite(line).empty()) return TrimWhite(line);
  return "";
}

std::string FirstTextLine(const std::string& text) {
  for (const std::string& line : Split(ReplaceAll(text, "\r\n", "\n"), "\n"))
    if (!TrimWhite(line).empty()) return TrimWhite(line);
  return "";
}

}  // namespace

std::string LicenceInformationScript(const std::string& instance) {
  return "Export-NAVServerLicenseInformation -ServerInstance " + PsLiteral(instance);
}

std::string AppListScript() {
  return std::string("Get-NAVAppInfo -ServerInstance $env:") + kServerInstanceVariable +
         " -Tenant default -TenantSpecificProperties | ForEach-Object { $_.Name + '|' + $_.Version + '|' + "
         "$_.IsInstalled }";
}

bool IsPsErrorLine(const std::string& line) {
  const std::string text = TrimWhite(line);
  return StartsWith(text, "+ FullyQualifiedErrorId") || StartsWith(text, "+ CategoryInfo");
}

CheckResult CheckLicence(Host& host, const SqlTarget& target, const std::string& installationId,
                         const std::string& instance, const std::string& licenceFile) {
  LogCheck(host, "the licence of server instance " + instance);
  // The import's script could not be written either: nothing was imported.
  if (!FitsAnsiCodePage(host.p.sys, licenceFile))
    return Failed("the licence file's name holds characters the ANSI code page cannot hold, nothing was imported");
  const auto lines = RunForOutput(host, target, installationId, LicenceInformationScript(instance), false);
  if (!lines) return NotChecked("the licence could not be asked for with the product's management module");
  if (const std::string error = FirstErrorLine(*lines); !error.empty())
    return Failed("the server instance " + instance + " reports no licence: " + error);
  std::string reported;
  for (const std::string& line : *lines) reported += line + "\n";
  if (TrimWhite(reported).empty()) return Failed("the server instance " + instance + " reports no licence");
  const std::optional<std::string> file = host.p.fs.ReadFile(licenceFile);
  const std::string head = file ? FirstTextLine(*file) : "";
  if (head.empty()) return NotChecked("the licence file " + licenceFile + " could not be read to compare");
  if (reported.find(head) == std::string::npos)
    return Failed("the server instance " + instance + " reports another licence than " + licenceFile);
  return Done("the server instance " + instance + " reports the licence of " + licenceFile + ": " + head);
}

CheckResult CheckAppsInstalled(Host& host, const SqlTarget& target, const std::string& installationId,
                               const std::string& instance) {
  LogCheck(host, "the apps of server instance " + instance);
  // The instance reaches the script through the environment: the script
  // file is written in the ANSI code page, which not every name fits.
  const auto lines =
      RunForOutput(host, target, installationId, AppListScript(), true, {{kServerInstanceVariable, instance}});
  if (!lines) return NotChecked("the apps could not be asked for with the product's management module");
  if (const std::string error = FirstErrorLine(*lines); !error.empty())
    return Failed("the apps of server instance " + instance + " could not be listed: " + error);
  std::vector<std::string> installed, notInstalled;
  for (const std::string& line : *lines) {
    const std::vector<std::string> fields = Split(TrimWhite(line), "|");
    if (fields.size() != 3) continue;
    (EqualsNoCase(fields[2], "True") ? installed : notInstalled).push_back(fields[0] + " " + fields[1]);
  }
  if (installed.empty()) return Failed("no app is installed on server instance " + instance);
  if (!notInstalled.empty())
    return Failed("not installed on server instance " + instance + ": " + Joined(notInstalled, ", "));
  return Done("installed on server instance " + instance + ": " + Joined(installed, ", "));
}

CheckResult CheckVsCodeExtension(Host& host, const std::string& nativeProgramFiles, const std::string& extension) {
  LogCheck(host, "Visual Studio Code and the extension " + extension);
  const std::string code = CodeCommand(host, nativeProgramFiles);
  if (code == "code") return Failed("Visual Studio Code (bin\\code.cmd) is not found in its installation folders");
  bool listed = false;
  RunCaptured(host, NativeCommandInterpreter(host), "/c \"" + code + " --list-extensions\"",
              host.p.sys.GetEnv("windir"), false, {}, [&](const std::vector<std::string>& lines) {
                LogLines(host, lines);
                for (const std::string& line : lines) listed = listed || EqualsNoCase(TrimWhite(line), extension);
              });
  if (!listed) return Failed("Visual Studio Code does not list the extension " + extension);
  return Done("Visual Studio Code is installed and lists the extension " + extension);
}

}  // namespace ferrule
