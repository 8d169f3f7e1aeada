#include "sql/sqlcmd.h"

#include <algorithm>

#include "common/text.h"
#include "sysaccess/encodings.h"
#include "sysaccess/process.h"
#include "sysaccess/registry.h"

namespace ferrule {

namespace {

constexpr char kSqlServerKey[] = "SOFTWARE\\Microsoft\\Microsoft SQL Server";

bool AllDigits(const std::string& text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The numbered subfolders or subkeys ("90", "150", "170"), highest first.
std::vector<std::string> NumberedHighestFirst(std::vector<std::string> names) {
  names.erase(std::remove_if(names.begin(), names.end(), [](const std::string& n) { return !AllDigits(n); }),
              names.end());
  std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    return a.size() != b.size() ? a.size() > b.size() : a > b;
  });
  return names;
}

std::string WithBackslash(const std::string& folder) {
  return folder.empty() || folder.back() == '\\' ? folder : folder + "\\";
}

int MajorOf(const std::string& version) {
  int major = 0;
  for (char c : version) {
    if (c < '0' || c > '9') break;
    major = major * 10 + (c - '0');
    if (major > 1000) break;
  }
  return major;
}

}  // namespace

std::vector<std::string> SqlcmdCandidates(Host& host) {
  std::vector<std::string> candidates;
  auto add = [&](const std::string& folder) {
    if (folder.empty()) return;
    const std::string path = WithBackslash(folder) + "SQLCMD.EXE";
    if (std::find_if(candidates.begin(), candidates.end(),
                     [&](const std::string& known) { return EqualsNoCase(known, path); }) == candidates.end())
      candidates.push_back(path);
  };
  std::vector<std::string> releases;
  for (int i = 0;; ++i) {
    const std::string key = RegEnumSubKey(host.p, RegRoot::LocalMachine, kSqlServerKey, i, true);
    if (key.empty()) break;
    releases.push_back(key);
  }
  for (const std::string& release : NumberedHighestFirst(releases)) {
    const std::string setup = std::string(kSqlServerKey) + "\\" + release + "\\Tools\\ClientSetup";
    add(RegReadValue(host.p, RegRoot::LocalMachine, setup, "ODBCToolsPath", true));
    add(RegReadValue(host.p, RegRoot::LocalMachine, setup, "Path", true));
  }
  for (const char* programFiles : {"ProgramFiles", "ProgramFiles(x86)"}) {
    const std::string root = host.p.sys.GetEnv(programFiles);
    if (root.empty()) continue;
    const std::string sqlServer = root + "\\Microsoft SQL Server";
    auto folders = [&](const std::string& parent) {
      std::vector<std::string> names;
      for (const DirEntry& entry : host.p.fs.ListFolder(parent, "*"))
        if (entry.isFolder) names.push_back(entry.name);
      return NumberedHighestFirst(names);
    };
    for (const std::string& odbc : folders(sqlServer + "\\Client SDK\\ODBC"))
      add(sqlServer + "\\Client SDK\\ODBC\\" + odbc + "\\Tools\\Binn");
    for (const std::string& release : folders(sqlServer)) add(sqlServer + "\\" + release + "\\Tools\\Binn");
  }
  candidates.erase(std::remove_if(candidates.begin(), candidates.end(),
                                  [&](const std::string& path) { return !host.p.fs.FileExists(path); }),
                   candidates.end());
  return candidates;
}

std::string SqlcmdVersionOf(const std::vector<std::string>& output) {
  for (const std::string& line : output) {
    std::string text = TrimWhite(line);
    if (!StartsWithNoCase(text, "Version")) continue;
    text = TrimWhite(text.substr(7));
    if (!text.empty() && text.front() == ':') text = TrimWhite(text.substr(1));
    const std::size_t end = text.find_first_not_of("0123456789.");
    const std::string version = text.substr(0, end);
    if (!version.empty() && version.front() != '.') return version;
  }
  return "";
}

const FoundTool& MachineSqlcmd(Host& host) {
  if (host.tools.sqlcmd) return *host.tools.sqlcmd;
  FoundTool found;
  const std::vector<std::string> candidates = SqlcmdCandidates(host);
  if (candidates.empty()) {
    LogLine(host, "No sqlcmd found: neither the registry of SQL Server's client tools nor SQL Server's folders below "
                  "Program Files hold a SQLCMD.EXE");
  } else {
    found.path = candidates.front();
    std::vector<std::string> banner;
    RunCaptured(host, found.path, "-?", host.p.sys.GetEnv("TEMP"), false, {}, kSqlcmdText.reads,
                [&](const std::vector<std::string>& lines) { banner.insert(banner.end(), lines.begin(), lines.end()); });
    found.version = SqlcmdVersionOf(banner);
    LogLine(host, "sqlcmd: " + found.path + ", version " + (found.version.empty() ? "unknown" : found.version) +
                      (SqlcmdTrustOption(found.version, true).empty()
                           ? ""
                           : "; the certificates of this machine's own instances are trusted (-C), other servers' "
                             "are checked"));
  }
  host.tools.sqlcmd = found;
  return *host.tools.sqlcmd;
}

std::optional<std::string> LocalSqlInstanceOf(const std::string& server, const std::string& instance,
                                              const std::string& computerName, const std::string& dnsDomain) {
  std::string name = Trim(server);
  const std::size_t colon = name.find(':');
  if (colon != std::string::npos)
    for (const char* protocol : {"tcp", "np", "lpc", "admin"})
      if (EqualsNoCase(name.substr(0, colon), protocol)) name = name.substr(colon + 1);
  // The port reaches the instance that listens on it; the name before it
  // still says which computer.
  name = Trim(name.substr(0, name.rfind(',')));
  std::string named = instance;
  if (const std::size_t slash = name.find('\\'); slash != std::string::npos) {
    named = name.substr(slash + 1);
    name = name.substr(0, slash);
  }
  named = Trim(named);
  const bool local = name.empty() || name == "." || EqualsNoCase(name, "(local)") || EqualsNoCase(name, "localhost") ||
                     name == "127.0.0.1" || name == "::1" ||
                     (!computerName.empty() && (EqualsNoCase(name, computerName) ||
                                                (!dnsDomain.empty() && EqualsNoCase(name, computerName + "." + dnsDomain))));
  if (!local) return std::nullopt;
  return named.empty() ? std::string("MSSQLSERVER") : named;
}

bool IsLocalServer(const std::string& server, const std::string& computerName, const std::string& dnsDomain) {
  return LocalSqlInstanceOf(server, "", computerName, dnsDomain).has_value();
}

std::string SqlcmdTrustOption(const std::string& version, bool localServer) {
  if (!localServer) return "";
  // Releases before SQL Server 2008 (9.x and older) know no -C; an unknown
  // version is taken as a current one, which is what a machine has today.
  const int major = MajorOf(version);
  return version.empty() || major >= 10 || major == 1 ? "-C" : "";
}

}  // namespace ferrule
