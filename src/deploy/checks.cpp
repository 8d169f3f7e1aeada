#include "deploy/checks.h"

#include "common/text.h"
#include "deploy/webclient.h"
#include "services/checks.h"
#include "sysaccess/process.h"
#include "sysaccess/registry.h"

namespace ferrule {

std::optional<std::string> ConfigValueOf(const std::string& text, const std::string& key) {
  const std::string pattern = "key=\"" + key + "\"";
  std::size_t at = 0;
  while ((at = text.find(pattern, at)) != std::string::npos) {
    const std::size_t end = text.find('>', at);
    const std::string element = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
    at += pattern.size();
    const std::size_t value = element.find("value=\"");
    if (value == std::string::npos) continue;
    const std::size_t start = value + 7;
    const std::size_t close = element.find('"', start);
    if (close == std::string::npos) continue;
    return element.substr(start, close - start);
  }
  return std::nullopt;
}

CheckResult CheckMiddleTier(Host& host, const std::vector<std::string>& serviceNames, const std::string& configFile,
                            const std::string& database, const std::string& instance) {
  CheckResult result = Done("");
  for (const std::string& service : serviceNames) result = Combine(result, CheckServiceState(host, service, true));
  LogCheck(host, configFile);
  const std::optional<std::string> text = host.p.fs.ReadFile(configFile);
  if (!text) return Combine(result, Failed(configFile + " is not there"));
  const std::optional<std::string> named = ConfigValueOf(*text, "DatabaseName");
  const std::optional<std::string> serving = ConfigValueOf(*text, "ServerInstance");
  if (!named || *named != database)
    return Combine(result,
                   Failed("CustomSettings.config names database \"" + named.value_or("") + "\", not " + database));
  if (!serving || *serving != instance)
    return Combine(result,
                   Failed("CustomSettings.config names instance \"" + serving.value_or("") + "\", not " + instance));
  return Combine(result, Done("CustomSettings.config names database " + database + " and instance " + instance));
}

CheckResult CheckClientFiles(Host& host, const std::string& program, const std::string& settingsFile) {
  LogCheck(host, program);
  if (!host.p.fs.FileExists(program)) return Failed(program + " is not there");
  if (!settingsFile.empty() && !host.p.fs.FileExists(settingsFile)) return Failed(settingsFile + " is not there");
  return Done(settingsFile.empty() ? program + " is there" : program + " and " + settingsFile + " are there");
}

CheckResult CheckWebClientApplication(App& app, const std::string& webInstance) {
  LogCheck(app, "the IIS application " + webInstance);
  const std::string installPath =
      RegReadValue(app.p, RegRoot::LocalMachine, "SOFTWARE\\Microsoft\\InetStp", "InstallPath", true);
  if (installPath.empty())
    return Failed("IIS is not installed (no InstallPath under HKLM\\SOFTWARE\\Microsoft\\InetStp), so no web client");
  std::string found;
  for (const std::string& line : RunAppCmd(app, "list app", false))
    if (found.empty() &&
        (ContainsNoCase(line, "/" + webInstance + "\"") || ContainsNoCase(line, "/" + webInstance + "/")))
      found = AppCmdQuotedSite(line) + "/" + webInstance;
  if (found.empty()) return Failed("IIS holds no application " + webInstance);
  return Done("IIS holds the application " + found);
}

}  // namespace ferrule
