#include <optional>

#include "common/path.h"
#include "common/quote.h"
#include "common/text.h"
#include "product/iis.h"
#include "report/report.h"
#include "sysaccess/config.h"
#include "sysaccess/registry.h"

namespace ferrule {

namespace {

// The value of name="..." in one line of appcmd's XML, unescaped.
std::optional<std::string> Attribute(const std::string& line, const std::string& name) {
  const std::string pattern = " " + name + "=\"";
  const std::size_t at = line.find(pattern);
  if (at == std::string::npos) return std::nullopt;
  const std::size_t start = at + pattern.size();
  const std::size_t close = line.find('"', start);
  if (close == std::string::npos) return std::nullopt;
  return XmlUnescaped(line.substr(start, close - start));
}

// IIS writes %SystemDrive% and the like into physical paths.
std::string Expanded(Host& host, const std::string& path) {
  std::string out;
  for (std::size_t i = 0; i < path.size(); ++i) {
    const std::size_t close = path[i] == '%' ? path.find('%', i + 1) : std::string::npos;
    if (close == std::string::npos) {
      out += path[i];
      continue;
    }
    const std::string value = host.p.sys.GetEnv(path.substr(i + 1, close - i - 1));
    out += value.empty() ? path.substr(i, close - i + 1) : value;
    i = close;
  }
  return out;
}

// A string or number member of a JSON text, "" when it has none.
std::string JsonMember(const std::string& text, const std::string& name) {
  const std::size_t at = text.find("\"" + name + "\"");
  if (at == std::string::npos) return "";
  std::size_t i = text.find(':', at + name.size() + 2);
  if (i == std::string::npos) return "";
  i = text.find_first_not_of(" \t\r\n", i + 1);
  if (i == std::string::npos) return "";
  if (text[i] != '"') return Trim(text.substr(i, text.find_first_of(",}\r\n", i) - i));
  std::string value;
  for (++i; i < text.size() && text[i] != '"'; ++i) value += text[i] == '\\' && i + 1 < text.size() ? text[++i] : text[i];
  return value;
}

// The server, instance and port a web client's settings name: navsettings.json
// from NAV 2018 on, the DynamicsNAVSettings of web.config before; false when
// the folder holds neither, so it is no web client.
bool ReadWebSettings(Host& host, const std::string& folder, ReportedWebClient& web) {
  if (const auto json = ReadConfigText(host, folder + "\\navsettings.json")) {
    web.server = JsonMember(*json, "Server");
    web.serverInstance = JsonMember(*json, "ServerInstance");
    web.port = JsonMember(*json, "ClientServicesPort");
    return !web.serverInstance.empty();
  }
  if (const auto config = ReadConfigText(host, folder + "\\web.config")) {
    const auto instance = ConfigValueOf(*config, "ServerInstance");
    if (!instance) return false;
    web.server = XmlUnescaped(ConfigValueOf(*config, "Server").value_or(""));
    web.serverInstance = XmlUnescaped(*instance);
    web.port = XmlUnescaped(ConfigValueOf(*config, "ClientServicesPort").value_or(""));
    return true;
  }
  return false;
}

}  // namespace

ReportSection<ReportedWebClient> ReadWebClients(Host& host) {
  ReportSection<ReportedWebClient> section;
  if (RegReadValue(host.p, RegRoot::LocalMachine, kInetStpKey, "InstallPath", true).empty()) {
    section.note = "IIS is not installed (no InstallPath under HKLM\\" + std::string(kInetStpKey) + ")";
    return section;
  }
  // Sites, applications, their folders and bindings in one call.
  const std::vector<std::string> lines =
      RunAppCmd(host, "list config -section:system.applicationHost/sites", true, false);
  struct Site {
    std::string name, ssl;
    std::vector<ReportedWebClient> webs;
  };
  std::vector<Site> sites;
  std::string application;
  bool sawSites = false;
  for (const std::string& raw : lines) {
    const std::string line = " " + Trim(raw);
    if (StartsWith(line, " <sites")) sawSites = true;
    if (StartsWith(line, " <site ")) {
      sites.push_back({Attribute(line, "name").value_or(""), "", {}});
      application.clear();
    } else if (sites.empty()) {
      continue;
    } else if (StartsWith(line, " <application ")) {
      application = Attribute(line, "path").value_or("/");
    } else if (StartsWith(line, " <virtualDirectory ")) {
      const std::string vdir = Attribute(line, "path").value_or("/");
      std::string path = sites.back().name + (application == "/" ? "" : application) + (vdir == "/" ? "" : vdir);
      ReportedWebClient web;
      web.application = path;
      web.physicalPath = WithoutTrailingBackslashes(Expanded(host, Attribute(line, "physicalPath").value_or("")));
      if (ReadWebSettings(host, web.physicalPath, web)) sites.back().webs.push_back(web);
    } else if (StartsWith(line, " <binding ") && EqualsNoCase(Attribute(line, "protocol").value_or(""), "https")) {
      sites.back().ssl = "https " + Attribute(line, "bindingInformation").value_or("");
    }
  }
  if (!sawSites) {
    section.note = NotReadable("appcmd lists no sites" + (lines.empty() ? std::string() : ": " + Trim(lines.front())));
    return section;
  }
  for (Site& site : sites)
    for (ReportedWebClient& web : site.webs) {
      web.sslBinding = site.ssl.empty() ? "none" : site.ssl;
      section.items.push_back(std::move(web));
    }
  if (section.items.empty()) section.note = "IIS holds no web client of the product";
  return section;
}

}  // namespace ferrule
