#include "deploy/checks.h"

#include "common/quote.h"
#include "common/text.h"
#include "product/iis.h"
#include "sysaccess/config.h"
#include "services/checks.h"
#include "sysaccess/process.h"
#include "sysaccess/registry.h"

namespace ferrule {

CheckResult CheckMiddleTier(Host& host, const std::vector<std::string>& serviceNames, const std::string& configFile,
                            const std::string& database, const std::string& instance) {
  CheckResult result = Done("");
  for (const std::string& service : serviceNames) result = Combine(result, CheckServiceState(host, service, true));
  LogCheck(host, configFile);
  const std::optional<std::string> text = ReadConfigText(host, configFile);
  if (!text) return Combine(result, Failed(configFile + " is not there"));
  // The file holds the values XML-escaped; the names are compared as they are.
  std::optional<std::string> named = ConfigValueOf(*text, "DatabaseName");
  std::optional<std::string> serving = ConfigValueOf(*text, "ServerInstance");
  if (named) named = XmlUnescaped(*named);
  if (serving) serving = XmlUnescaped(*serving);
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

CheckResult CheckWebClientApplication(Host& host, const std::string& webInstance) {
  LogCheck(host, "the IIS application " + webInstance);
  const std::string installPath =
      RegReadValue(host.p, RegRoot::LocalMachine, kInetStpKey, "InstallPath", true);
  if (installPath.empty())
    return Failed("IIS is not installed (no InstallPath under HKLM\\SOFTWARE\\Microsoft\\InetStp), so no web client");
  std::string found;
  for (const std::string& line : RunAppCmd(host, "list app", false))
    if (found.empty() && NamesApplication(line, webInstance)) found = AppCmdQuotedSite(line) + "/" + webInstance;
  if (found.empty()) return Failed("IIS holds no application " + webInstance);
  return Done("IIS holds the application " + found);
}

}  // namespace ferrule
