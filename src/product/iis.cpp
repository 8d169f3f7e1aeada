#include "product/iis.h"

#include "common/quote.h"
#include "common/text.h"
#include "product/certificate.h"
#include "sysaccess/powershell.h"
#include "sysaccess/process.h"
#include "sysaccess/refusals.h"
#include "sysaccess/registry.h"

namespace ferrule {

std::string AppCmdSiteName(const std::string& line) {
  const std::string head = line.substr(0, line.find('/'));
  const std::size_t quote = head.find('"');
  return quote == std::string::npos ? "" : head.substr(quote + 1);
}

std::string AppCmdQuotedSite(const std::string& line) {
  const std::size_t open = line.find('"');
  if (open == std::string::npos) return "";
  const std::size_t close = line.find('"', open + 1);
  const std::string quoted = line.substr(open + 1, close == std::string::npos ? std::string::npos : close - open - 1);
  return quoted.substr(0, quoted.find('/'));
}

bool NamesApplication(const std::string& line, const std::string& name) {
  const std::size_t open = line.find('"');
  if (!StartsWith(line, "APP ") || open == std::string::npos || name.empty()) return false;
  const std::size_t close = line.find('"', open + 1);
  const std::string path = line.substr(open + 1, close == std::string::npos ? std::string::npos : close - open - 1);
  const std::size_t slash = path.find('/');
  if (slash == std::string::npos) return false;
  const std::string below = path.substr(slash + 1);
  return EqualsNoCase(below, name) || StartsWithNoCase(below, name + "/");
}

int WebVersionNumber(const std::string& fileVersion) {
  const std::vector<std::string> fields = Split(Trim(fileVersion), ".");
  const std::string digits = fields[0] + (fields.size() > 1 ? fields[1] : "");
  if (digits.empty() || digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string::npos) return 0;
  return std::stoi(digits);
}

// IIS is part of 64-bit Windows and registers in the 64-bit view: that
// key is there whether or not a copy for 32-bit programs is.
std::string IisRootFolder(Host& host) {
  return RegReadValue(host.p, RegRoot::LocalMachine, kInetStpKey, "PathWWWRoot", true);
}

std::vector<std::string> RunAppCmd(Host& host, const std::string& arguments, bool announced, bool outputLogged) {
  const std::string installPath = RegReadValue(host.p, RegRoot::LocalMachine, kInetStpKey, "InstallPath", true);
  if (installPath.empty()) {
    LogLine(host, "Could not find APPCMD.exe");
    return {};
  }
  const std::string appcmd = installPath + "\\appcmd.exe";
  if (!CmdSafe(host, "appcmd path", appcmd)) return {};
  if (announced) LogLine(host, "Running " + appcmd + " " + arguments);
  std::vector<std::string> result;
  RunCaptured(host, appcmd, arguments, installPath, false, {}, kConsoleToolText.reads, [&](const std::vector<std::string>& lines) {
    if (outputLogged) LogLines(host, lines);
    result.insert(result.end(), lines.begin(), lines.end());
  });
  return result;
}

std::vector<std::string> StopWebClientSites(Host& host) {
  // appcmd's "list site" lines read SITE "name" (id:...,bindings:...,state:Started);
  // the state is IIS's own word, the same in every language of Windows.
  std::vector<std::string> names;
  for (const std::string& line : RunAppCmd(host, "list site")) {
    if (!StartsWith(line, "SITE \"")) continue;
    const std::string name = AppCmdQuotedSite(line);
    if (ContainsNoCase(name, "web client") && ContainsNoCase(line, "state:Started")) names.push_back(name);
  }
  for (const std::string& name : names)
    if (CmdSafe(host, "site name", name)) RunAppCmd(host, "stop site \"" + name + "\"");
  return names;
}

void StartSitesAgain(Host& host, std::vector<std::string> sites, const std::string& bound) {
  bool listed = bound.empty();
  for (const std::string& s : sites) listed = listed || EqualsNoCase(s, bound);
  if (!listed) sites.push_back(bound);
  for (const std::string& name : sites)
    if (CmdSafe(host, "site name", name)) RunAppCmd(host, "start site \"" + name + "\"");
}

std::string BindWebClientSsl(Host& host, const std::string& webInstance, bool bind,
                             const std::string& pfxExportPassword) {
  if (webInstance.empty()) bind = false;
  const std::vector<std::string> stopped = StopWebClientSites(host);
  std::string site;
  // An empty name finds no site: it would match every application.
  if (!webInstance.empty())
    for (const std::string& line : RunAppCmd(host, "List app"))
      if (NamesApplication(line, webInstance)) site = AppCmdQuotedSite(line);
  if (!bind || site.empty()) {
    StartSitesAgain(host, stopped, "");
    return site;
  }
  const std::string thumbprint = EnsureCertificate(host, pfxExportPassword);
  if (!thumbprint.empty() && PsQuotedSafe(host, "site name", site) && PsQuotedSafe(host, "thumbprint", thumbprint)) {
    RunPowerShell(host,
                  "Import-Module WebAdministration;cd iis:\\sslbindings;netsh http delete sslcert "
                  "hostnameport=localhost:443;$guid = [guid]::NewGuid().ToString(\"B\");"
                  "netsh http add sslcert hostnameport=localhost:443 certhash=\"" + thumbprint +
                      "\" certstorename=MY appid=$guid;"
                      "Remove-WebBinding -name \"" + site +
                      "\" -port 443 -ipaddress * -Protocol \"https\" -hostheader \"localhost\" -ErrorAction "
                      "SilentlyContinue;"
                      "New-WebBinding -name \"" + site +
                      "\" -IPAddress * -port 443 -Protocol \"https\" -SslFlags 1 -hostheader \"localhost\" "
                      "-ErrorAction SilentlyContinue;",
                  {});
  }
  StartSitesAgain(host, stopped, site);
  return site;
}

}  // namespace ferrule
