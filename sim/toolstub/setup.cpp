// Plays the product's setup.exe on the installation media, as it is run
// unattended:
//
//   setup.exe /log LOGFILE /quiet /config CONFIGFILE   installs
//   setup.exe /uninstall /quiet                        uninstalls
//
// An install reads the configuration file (the journal keeps its text) and
// installs the parts whose components it sets to "Local", as setup does:
// the server (ServiceTier) is copied from the media's server folder below
// the configuration's TargetPathX64, registered as the service
// MicrosoftDynamicsNAVServer$<instance> (NavServiceInstanceName) and
// started; the client (RoleTailoredClient, from Business Central 15 on
// WebClient) is only registered. Each part gets its Uninstall entry
// (DisplayName, DisplayVersion), which the media check of the program looks
// for, in the registry view of its own bitness only: the server's in the
// 64-bit view (NAV 2009's, a 32-bit program, in the 32-bit view), the
// client's in the 32-bit view. It writes a few lines into the log file.
// What it installed is kept in C:\ferrule-sim\setup.txt, one line an
// install ("-" for a part it did not install):
//
//   install | 14.0.29530.0 | MicrosoftDynamicsNAVServer$BC140 | C:\...\140 | key|key|
//
// An uninstall takes away every install of the media's own release.
//
// An argument setup does not take ends it with 1639 (an invalid command
// line), a configuration element or attribute it does not know with 1603;
// either is noted in the call's journal record (norule).

#include <windows.h>

#include <regex>
#include <vector>

#include "journal.h"
#include "machine.h"
#include "text.h"
#include "tool.h"

namespace sim {

namespace {

const char kUninstallKey[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall";

struct Switches {
  bool uninstall = false;
  bool quiet = false;
  std::string log;
  std::string config;
  std::vector<std::string> unknown;  // arguments setup does not take
};

Switches ParseSwitches(const std::vector<std::string>& argv) {
  Switches s;
  for (size_t i = 0; i < argv.size(); ++i) {
    const std::string arg = Lower(argv[i]);
    if (arg == "/uninstall") s.uninstall = true;
    else if (arg == "/quiet") s.quiet = true;
    else if (arg == "/log" && i + 1 < argv.size()) s.log = argv[++i];
    else if (arg == "/config" && i + 1 < argv.size()) s.config = argv[++i];
    else s.unknown.push_back(argv[i]);
  }
  return s;
}

// The elements and attributes of a setup configuration file: the root,
// the components with their state, the parameters, and NAV 2009's
// TargetPath. Every element or attribute it has beyond them is listed.
std::vector<std::string> UnknownConfiguration(const std::string& config) {
  static const std::regex tag(R"(<(/?)([A-Za-z_][\w.:-]*)([^>]*?)(/?)>)");
  static const std::regex attribute(R"rx(([A-Za-z_][\w.:-]*)\s*=\s*"[^"]*")rx");
  std::vector<std::string> unknown;
  std::string text = std::regex_replace(config, std::regex(R"(<!--[\s\S]*?-->|<\?[\s\S]*?\?>)"), "");
  for (std::sregex_iterator it(text.begin(), text.end(), tag), end; it != end; ++it) {
    const std::string element = (*it)[2].str();
    std::vector<std::string> allowed;
    if (element == "Configuration" || element == "TargetPath") allowed = {};
    else if (element == "Component") allowed = {"Id", "State", "ShowOptionNode"};
    else if (element == "Parameter") allowed = {"Id", "Value", "IsHidden"};
    else {
      unknown.push_back(it->str());
      continue;
    }
    const std::string attributes = (*it)[3].str();
    for (std::sregex_iterator a(attributes.begin(), attributes.end(), attribute); a != end; ++a) {
      bool known = false;
      for (const std::string& name : allowed) known = known || name == (*a)[1].str();
      if (!known) unknown.push_back(it->str());
    }
    if (element == "Component" && !std::regex_search(attributes, std::regex(R"rx(State="(Local|Absent)")rx")))
      unknown.push_back(it->str());
  }
  return unknown;
}

std::string OwnFolder() {
  wchar_t module[MAX_PATH * 4];
  DWORD n = GetModuleFileNameW(nullptr, module, MAX_PATH * 4);
  std::string path = Utf8(std::wstring_view(module, n));
  return path.substr(0, path.find_last_of('\\'));
}

// major.minor.build.revision of the file's fixed version information.
std::string FileVersion(const std::string& path) {
  std::wstring wpath = Wide(path);
  DWORD handle = 0;
  DWORD size = GetFileVersionInfoSizeW(wpath.c_str(), &handle);
  if (size == 0) return "";
  std::vector<char> block(size);
  if (!GetFileVersionInfoW(wpath.c_str(), 0, size, block.data())) return "";
  VS_FIXEDFILEINFO* info = nullptr;
  UINT length = 0;
  if (!VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&info), &length) || !info) return "";
  return std::to_string(HIWORD(info->dwFileVersionMS)) + "." + std::to_string(LOWORD(info->dwFileVersionMS)) + "." +
         std::to_string(HIWORD(info->dwFileVersionLS)) + "." + std::to_string(LOWORD(info->dwFileVersionLS));
}

std::string Release(const std::string& version) {
  std::vector<std::string> parts = Split(version, ".");
  return parts.size() >= 2 ? parts[0] + "." + parts[1] : version;
}

// The product's name for its entries in Programs and Features.
std::string ProductName(const std::string& version) {
  int major = std::atoi(version.c_str());
  if (major >= 12) return "Microsoft Dynamics 365 Business Central";
  const std::string release = Release(version);
  const char* year = major == 6    ? "2009"
                     : release == "7.0" ? "2013"
                     : major == 7  ? "2013 R2"
                     : major == 8  ? "2015"
                     : major == 9  ? "2016"
                     : major == 10 ? "2017"
                                   : "2018";
  return std::string("Microsoft Dynamics NAV ") + year;
}

// The value attribute of the configuration's Parameter with that Id.
std::string Parameter(const std::string& config, const std::string& id) {
  std::regex line("<Parameter\\s+Id=\"" + id + "\"[^>]*?Value=\"([^\"]*)\"", std::regex::icase);
  std::smatch m;
  return std::regex_search(config, m, line) ? m[1].str() : "";
}

std::vector<std::string> LocalComponents(const std::string& config) {
  std::vector<std::string> components;
  static const std::regex component(R"(<Component\s[^>]*>)", std::regex::icase);
  static const std::regex id(R"rx(Id="([^"]*)")rx", std::regex::icase);
  static const std::regex local(R"(State="Local")", std::regex::icase);
  for (std::sregex_iterator it(config.begin(), config.end(), component), end; it != end; ++it) {
    const std::string element = it->str();
    std::smatch m;
    if (std::regex_search(element, local) && std::regex_search(element, m, id)) components.push_back(m[1].str());
  }
  return components;
}

// ------------------------------------------------------------ registry

bool SetString(HKEY key, const char* name, const std::string& value) {
  std::wstring data = Wide(value);
  return RegSetValueExW(key, Wide(name).c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(data.c_str()),
                        static_cast<DWORD>((data.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
}

bool AddUninstallEntry(const std::string& keyName, const std::string& displayName, const std::string& version,
                       REGSAM view) {
  HKEY key = nullptr;
  std::wstring path = Wide(std::string(kUninstallKey) + "\\" + keyName);
  if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_WRITE | view, nullptr, &key, nullptr) !=
      ERROR_SUCCESS)
    return false;
  bool ok = SetString(key, "DisplayName", displayName) && SetString(key, "DisplayVersion", version) &&
            SetString(key, "Publisher", "Microsoft Corporation");
  RegCloseKey(key);
  return ok;
}

void RemoveUninstallEntry(const std::string& keyName) {
  std::wstring path = Wide(std::string(kUninstallKey) + "\\" + keyName);
  RegDeleteKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), KEY_WOW64_64KEY, 0);
  RegDeleteKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), KEY_WOW64_32KEY, 0);
}

// ------------------------------------------------------------ services

bool WaitForState(SC_HANDLE service, DWORD wanted) {
  SERVICE_STATUS status{};
  for (int i = 0; i < 100; ++i) {
    if (QueryServiceStatus(service, &status) && status.dwCurrentState == wanted) return true;
    Sleep(100);
  }
  return false;
}

std::string CreateServerService(const std::string& name, const std::string& program, const std::string& instance,
                                const std::string& displayName) {
  SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
  if (!manager) return "cannot open the service control manager";
  std::wstring wname = Wide(name);
  std::wstring binPath = Wide("\"" + program + "\" $" + instance);
  std::wstring display = Wide(displayName);
  std::string problem;
  SC_HANDLE service = CreateServiceW(manager, wname.c_str(), display.c_str(), SERVICE_ALL_ACCESS,
                                     SERVICE_WIN32_OWN_PROCESS, SERVICE_AUTO_START, SERVICE_ERROR_NORMAL,
                                     binPath.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr);
  if (!service && GetLastError() == ERROR_SERVICE_EXISTS) {
    service = OpenServiceW(manager, wname.c_str(), SERVICE_ALL_ACCESS);
    if (service)
      ChangeServiceConfigW(service, SERVICE_NO_CHANGE, SERVICE_NO_CHANGE, SERVICE_NO_CHANGE, binPath.c_str(), nullptr,
                           nullptr, nullptr, nullptr, nullptr, display.c_str());
  }
  if (!service) {
    problem = "cannot create the service " + name + " (error " + std::to_string(GetLastError()) + ")";
  } else {
    if (!StartServiceW(service, 0, nullptr) && GetLastError() != ERROR_SERVICE_ALREADY_RUNNING)
      problem = "cannot start the service " + name + " (error " + std::to_string(GetLastError()) + ")";
    else if (!WaitForState(service, SERVICE_RUNNING))
      problem = "the service " + name + " does not report running";
    CloseServiceHandle(service);
  }
  CloseServiceHandle(manager);
  return problem;
}

void RemoveService(const std::string& name) {
  SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
  if (!manager) return;
  if (SC_HANDLE service = OpenServiceW(manager, Wide(name).c_str(), SERVICE_ALL_ACCESS)) {
    SERVICE_STATUS status{};
    if (ControlService(service, SERVICE_CONTROL_STOP, &status)) WaitForState(service, SERVICE_STOPPED);
    DeleteService(service);
    CloseServiceHandle(service);
  }
  CloseServiceHandle(manager);
}

// --------------------------------------------------------------- state

struct Install {
  std::string version, service, folder, keys;
};

std::string StatePath() { return SimFolder() + "\\setup.txt"; }

std::vector<Install> LoadInstalls() {
  std::vector<Install> installs;
  auto bytes = ReadBytes(StatePath());
  if (!bytes) return installs;
  for (const std::string& raw : Split(DecodeFileText(*bytes), "\n")) {
    std::vector<std::string> f = Split(Trim(raw), " | ");
    if (f.size() == 5 && f[0] == "install") installs.push_back({f[1], f[2], f[3], f[4]});
  }
  return installs;
}

void SaveInstalls(const std::vector<Install>& installs) {
  std::string text = "# What the played setup.exe installed: version | service | folder | uninstall keys\n";
  for (const Install& i : installs)
    text += "install | " + i.version + " | " + i.service + " | " + i.folder + " | " + i.keys + "\n";
  CreateFolders(SimFolder());
  if (!WriteFileAtomically(StatePath(), text)) WriteStderr("toolstub: cannot write " + StatePath() + "\r\n");
}

// ---------------------------------------------------------------- runs

class SetupLog {
 public:
  void Line(const std::string& line) { text_ += line + "\r\n"; }
  void Save(const std::string& path) const {
    if (!path.empty() && !WriteFileAtomically(path, text_)) WriteStderr("setup: cannot write " + path + "\r\n");
  }

 private:
  std::string text_;
};

int Uninstall(const std::string& version, SetupLog& log) {
  std::vector<Install> kept;
  for (const Install& i : LoadInstalls()) {
    if (Release(i.version) != Release(version)) {
      kept.push_back(i);
      continue;
    }
    if (i.service != "-") RemoveService(i.service);
    for (const std::string& key : Split(i.keys, "|"))
      if (!key.empty() && key != "-") RemoveUninstallEntry(key);
    if (i.folder != "-" && !i.folder.empty()) DeleteTree(i.folder);
    log.Line("Removed " + ProductName(i.version) + " " + i.version + " (" + i.service + ")");
  }
  SaveInstalls(kept);
  return 0;
}

// The component of the configuration that stands for the client: the
// RoleTailored client up to Business Central 14, the web client after it.
std::string ClientComponent(const std::string& version) {
  return std::atoi(version.c_str()) >= 15 ? "WebClient" : "RoleTailoredClient";
}

// A part registers in the registry view of its own bitness, as its setup
// does: the server is a 64-bit program from NAV 2013 on (NAV 2009's is
// 32-bit), the client a 32-bit one.
REGSAM ServerView(const std::string& version) {
  return std::atoi(version.c_str()) >= 7 ? KEY_WOW64_64KEY : KEY_WOW64_32KEY;
}

int InstallProduct(const std::string& media, const std::string& serverProgram, const std::string& version,
                   const Switches& s, SetupLog& log) {
  auto bytes = ReadBytes(s.config);
  if (!bytes) {
    log.Line("Error: the configuration file " + s.config + " cannot be read");
    return 1603;
  }
  const std::string config = DecodeFileText(*bytes);
  const std::vector<std::string> unknown = UnknownConfiguration(config);
  if (!unknown.empty()) {
    for (const std::string& text : unknown) {
      NoteNoRule(text);
      log.Line("Error: the configuration file " + s.config + " holds what setup does not know: " + text);
    }
    return 1603;
  }
  const std::string instance = Parameter(config, "NavServiceInstanceName");
  const std::string target = Parameter(config, "TargetPathX64");
  const std::string product = ProductName(version);
  log.Line("Configuration file: " + s.config);
  const std::vector<std::string> local = LocalComponents(config);
  std::string components;
  for (const std::string& c : local) components += (components.empty() ? "" : ", ") + c;
  log.Line("Components: " + components);
  log.Line("SQL Server: " + Parameter(config, "SQLServer") + " instance '" + Parameter(config, "SQLInstanceName") +
           "', database " + Parameter(config, "SQLDatabaseName") + " (" + Parameter(config, "SQLReplaceDb") + ")");
  auto isLocal = [&](const std::string& id) {
    for (const std::string& c : local)
      if (Lower(c) == Lower(id)) return true;
    return false;
  };
  const bool withServer = isLocal("ServiceTier"), withClient = isLocal(ClientComponent(version));

  std::string service, folder;
  if (withServer) {
    if (instance.empty() || target.empty()) {
      log.Line("Error: NavServiceInstanceName or TargetPathX64 is missing");
      return 1603;
    }
    std::string failed;
    const std::string serviceFolder = serverProgram.substr(0, serverProgram.find_last_of('\\'));
    if (!CreateFolders(target) || !CopyInto(serviceFolder, target, failed)) {
      log.Line("Error: cannot copy the server files into " + target + " (" + failed + ")");
      return 1603;
    }
    service = "MicrosoftDynamicsNAVServer$" + instance;
    folder = target;
    const std::string problem = CreateServerService(service, target + "\\Service\\Microsoft.Dynamics.Nav.Server.exe",
                                                    instance, product + " Server [" + instance + "]");
    if (!problem.empty()) {
      log.Line("Error: " + problem);
      return 1603;
    }
    log.Line("Server instance " + instance + " installed in " + target + "\\Service and started");
  }

  const std::string id = "FerruleSim " + Release(version);
  const std::string serverKey = id + " Server", clientKey = id + " Client";
  const std::string clientName = product + (std::atoi(version.c_str()) >= 15 ? " Web Client" : " RoleTailored Client");
  std::string keys;
  if (withServer) {
    if (!AddUninstallEntry(serverKey, product + " Server", version, ServerView(version))) {
      log.Line("Error: cannot register the server in the Uninstall key");
      return 1603;
    }
    keys += serverKey + "|";
  }
  if (withClient) {
    if (!AddUninstallEntry(clientKey, clientName, version, KEY_WOW64_32KEY)) {
      log.Line("Error: cannot register the client in the Uninstall key");
      return 1603;
    }
    keys += clientKey + "|";
  }
  std::vector<Install> installs;
  for (const Install& i : LoadInstalls())
    if (service.empty() ? !(i.service == "-" && i.version == version) : i.service != service) installs.push_back(i);
  installs.push_back({version, service.empty() ? "-" : service, folder.empty() ? "-" : folder, keys.empty() ? "-" : keys});
  SaveInstalls(installs);
  log.Line(product + " " + version + " was installed successfully from " + media);
  return 0;
}

}  // namespace

std::string SetupInput(const ToolCall& call) {
  Switches s = ParseSwitches(call.argv);
  if (s.config.empty()) return "";
  auto bytes = ReadBytes(s.config);
  return bytes ? DecodeFileText(*bytes) : "";
}

int RunSetup(const ToolCall& call) {
  const Switches s = ParseSwitches(call.argv);
  const std::string media = OwnFolder();
  const std::string serverProgram = FindFileBelow(media + "\\ServiceTier", "Microsoft.Dynamics.Nav.Server.exe");
  const std::string version = serverProgram.empty() ? "" : FileVersion(serverProgram);
  SetupLog log;
  log.Line("=== Setup started: " + call.args);
  int code = 1603;
  if (!s.unknown.empty()) {
    // Not a command line setup takes: it does nothing.
    for (const std::string& arg : s.unknown) {
      NoteNoRule(arg);
      log.Line("Error: unknown argument " + arg);
    }
    code = 1639;
  } else if (version.empty()) {
    log.Line("Error: no Microsoft.Dynamics.Nav.Server.exe with a version below " + media + "\\ServiceTier");
  } else if (s.uninstall) {
    log.Line("Uninstalling " + ProductName(version) + " " + version);
    code = Uninstall(version, log);
  } else if (s.config.empty()) {
    log.Line("Error: no /config file given: an interactive setup is not played");
  } else {
    log.Line("Installing " + ProductName(version) + " " + version);
    code = InstallProduct(media, serverProgram, version, s, log);
  }
  log.Line("=== Setup ended with exit code " + std::to_string(code));
  log.Save(s.log);
  return code;
}

}  // namespace sim
