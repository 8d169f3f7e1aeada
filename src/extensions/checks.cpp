#include "extensions/checks.h"

#include "common/quote.h"
#include "common/text.h"
#include "extensions/vscode.h"
#include "product/navpowershell.h"
#include "sysaccess/encodings.h"
#include "sysaccess/powershell.h"
#include "sysaccess/process.h"

namespace ferrule {

namespace {

// The output of a script run with the management module; nullopt when the
// module is not there or the script cannot be written (nothing ran).
std::optional<std::vector<std::string>> RunForOutput(Host& host, const SqlTarget& target,
                                                     const std::string& installationId, const std::string& script,
                                                     bool withAppsModule, const EnvironmentAdditions& extra = {}) {
  std::vector<std::string> lines;
  if (!RunNavPowerShell(host, target, installationId, script, false, withAppsModule, extra,
                        [&](const std::vector<std::string>& read) { lines.insert(lines.end(), read.begin(), read.end()); }))
    return std::nullopt;
  return lines;
}


}  // namespace

std::string LicenceField(const std::string& text, const std::string& name) {
  for (const std::string& line : Split(ReplaceAll(text, "\r\n", "\n"), "\n")) {
    const std::size_t colon = line.find(':');
    if (colon != std::string::npos && EqualsNoCase(TrimWhite(line.substr(0, colon)), name))
      return TrimWhite(line.substr(colon + 1));
  }
  return "";
}

std::string LicenceInformationScript(const std::string& instance) {
  return "Export-NAVServerLicenseInformation -ServerInstance " + PsLiteral(instance);
}

std::string AppCheckScript(const std::vector<std::string>& packages) {
  std::string script;
  for (const std::string& package : packages)
    script += "Get-NAVAppInfo -Path " + PsLiteral(package) +
              " | ForEach-Object { 'package|' + $_.AppId + '|' + $_.Name + '|' + $_.Version }\r\n";
  return script + "Get-NAVAppInfo -ServerInstance $env:" + kServerInstanceVariable +
         " -Tenant default -TenantSpecificProperties | ForEach-Object { 'app|' + $_.AppId + '|' + $_.Name + '|' + "
         "$_.Version + '|' + $_.IsInstalled }";
}

CheckResult CheckLicence(Host& host, const SqlTarget& target, const std::string& installationId,
                         const std::string& instance, const std::string& licenceFile) {
  LogCheck(host, "the licence of server instance " + instance);
  const auto lines = RunForOutput(host, target, installationId, LicenceInformationScript(instance), false);
  if (!lines) return NotChecked("the licence could not be asked for with the product's management module");
  if (const std::string error = PsErrorOf(*lines); !error.empty())
    return Failed("the server instance " + instance + " reports no licence: " + error);
  std::string reported;
  for (const std::string& line : *lines) reported += line + "\n";
  const std::string reportedSerial = LicenceField(reported, "serial number");
  if (reportedSerial.empty()) return Failed("the server instance " + instance + " reports no licence");
  const std::optional<std::string> file = host.p.fs.ReadFile(licenceFile);
  const std::string serial = file ? LicenceField(*file, "serial number") : "";
  if (serial.empty())
    return NotChecked("the licence file " + licenceFile + " names no serial number to compare with " + reportedSerial);
  if (serial != reportedSerial)
    return Failed("the server instance " + instance + " reports the licence with serial number " + reportedSerial +
                  ", not " + licenceFile + " with " + serial);
  const std::string licensee = LicenceField(reported, "licensed to");
  return Done("the server instance " + instance + " reports the licence of " + licenceFile + ": serial number " +
              serial + (licensee.empty() ? "" : ", licensed to " + licensee));
}

CheckResult CheckAppsInstalled(Host& host, const SqlTarget& target, const std::string& installationId,
                               const std::string& instance, const std::vector<std::string>& packages) {
  LogCheck(host, "the apps of server instance " + instance);
  if (packages.empty()) return Failed("no package was chosen, nothing was installed");
  // The instance reaches the script through the environment: the script
  // file is written in the ANSI code page, which not every name fits.
  const auto lines = RunForOutput(host, target, installationId, AppCheckScript(packages), true,
                                  {{kServerInstanceVariable, instance}});
  if (!lines) return NotChecked("the apps could not be asked for with the product's management module");
  if (const std::string error = PsErrorOf(*lines); !error.empty())
    return Failed("the apps of server instance " + instance + " could not be listed: " + error);
  struct App {
    std::string id, name, version;
    bool installed = false;
  };
  std::vector<App> chosen, listed;
  for (const std::string& line : *lines) {
    const std::vector<std::string> f = Split(TrimWhite(line), "|");
    if (f.size() == 4 && f[0] == "package") chosen.push_back({f[1], f[2], f[3]});
    if (f.size() == 5 && f[0] == "app") listed.push_back({f[1], f[2], f[3], EqualsNoCase(f[4], "True")});
  }
  if (chosen.size() != packages.size())
    return Failed("of " + std::to_string(packages.size()) + " packages chosen, " + std::to_string(chosen.size()) +
                  " could be read");
  std::vector<std::string> installed, missing;
  for (const App& app : chosen) {
    bool found = false;
    for (const App& on : listed)
      found = found || (EqualsNoCase(on.id, app.id) && on.version == app.version && on.installed);
    (found ? installed : missing).push_back(app.name + " " + app.version);
  }
  if (!missing.empty()) return Failed("not installed on server instance " + instance + ": " + Joined(missing, ", "));
  return Done("installed on server instance " + instance + ": " + Joined(installed, ", "));
}

CheckResult CheckVsCodeExtension(Host& host, const std::string& nativeProgramFiles, const std::string& extension) {
  LogCheck(host, "Visual Studio Code and the extension " + extension);
  const std::string code = CodeCommand(host, nativeProgramFiles);
  if (code == "code") return Failed("Visual Studio Code (bin\\code.cmd) is not found in its installation folders");
  bool listed = false;
  RunCaptured(host, CommandInterpreter(host), "/c \"" + code + " --list-extensions\"",
              host.p.sys.GetEnv("windir"), false, {}, kVsCodeText.reads, [&](const std::vector<std::string>& lines) {
                LogLines(host, lines);
                for (const std::string& line : lines) listed = listed || EqualsNoCase(TrimWhite(line), extension);
              });
  if (!listed) return Failed("Visual Studio Code does not list the extension " + extension);
  return Done("Visual Studio Code is installed and lists the extension " + extension);
}

}  // namespace ferrule
