// A Windows service that plays a server program of the machine (SQL Server's
// sqlservr.exe, its agent, the product's server): it starts, reports itself
// running, answers the service control manager and stops when asked. The
// program reads nothing from it but its state and its version resource.
//
// The product's server reads the CustomSettings.config beside it first and
// connects to its database, as the real one does: when DatabaseServer names
// this machine (its computer name, localhost, "." or "(local)") and
// DatabaseInstance one of its SQL Server instances (empty: the default
// instance), that instance's service must run and the instance must hold the
// database, online, in the machine's SQL Server state
// (C:\ferrule-sim\sqlstate.txt); otherwise the service stops again at once
// with a service-specific exit code, as "started and then stopped", and the
// reason goes to C:\ferrule-sim\server-start.log. A server or instance the
// machine does not have (such as the media's own placeholder values) it
// cannot tell about: it starts as before. Connected, it records itself in
// its database's [Server Instance] table as the real server does: its
// service name, this computer's name and its instance name, one row per
// service, kept when it stops.

#include <windows.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

SERVICE_STATUS_HANDLE g_handle = nullptr;
SERVICE_STATUS g_status{};
HANDLE g_stop = nullptr;

void Report(DWORD state, DWORD serviceSpecificExit = 0) {
  g_status.dwServiceType = SERVICE_WIN32_OWN_PROCESS;
  g_status.dwCurrentState = state;
  g_status.dwControlsAccepted = state == SERVICE_RUNNING ? SERVICE_ACCEPT_STOP | SERVICE_ACCEPT_SHUTDOWN : 0;
  g_status.dwWin32ExitCode = serviceSpecificExit ? ERROR_SERVICE_SPECIFIC_ERROR : NO_ERROR;
  g_status.dwServiceSpecificExitCode = serviceSpecificExit;
  g_status.dwWaitHint = state == SERVICE_RUNNING || state == SERVICE_STOPPED ? 0 : 3000;
  if (state == SERVICE_RUNNING || state == SERVICE_STOPPED)
    g_status.dwCheckPoint = 0;
  else
    ++g_status.dwCheckPoint;
  SetServiceStatus(g_handle, &g_status);
}

std::string Narrow(const std::wstring& text) {
  const int size = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), out.data(), size, nullptr, nullptr);
  return out;
}

std::wstring Widen(const std::string& text) {
  const int size = MultiByteToWideChar(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring out(static_cast<size_t>(size), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), out.data(), size);
  return out;
}

std::wstring ModulePath() {
  wchar_t module[MAX_PATH * 4];
  const DWORD length = GetModuleFileNameW(nullptr, module, MAX_PATH * 4);
  return std::wstring(module, length);
}

std::optional<std::string> ReadText(const std::wstring& path) {
  std::ifstream file(path.c_str(), std::ios::binary);
  if (!file) return std::nullopt;
  std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  if (text.rfind("\xEF\xBB\xBF", 0) == 0) text.erase(0, 3);
  return text;
}

bool SameName(const std::string& a, const std::string& b) {
  return CompareStringOrdinal(Widen(a).c_str(), -1, Widen(b).c_str(), -1, TRUE) == CSTR_EQUAL;
}

// The value of <add key="KEY" value="..."/>, keys without regard to case; XML's
// own escapes of the value are undone.
std::optional<std::string> ConfigValue(const std::string& text, const std::string& key) {
  for (size_t at = text.find("key=\""); at != std::string::npos; at = text.find("key=\"", at + 1)) {
    const size_t end = text.find('"', at + 5);
    if (end == std::string::npos || !SameName(text.substr(at + 5, end - at - 5), key)) continue;
    const size_t close = text.find('>', end);
    const size_t value = text.find("value=\"", end);
    if (value == std::string::npos || value > close) return std::nullopt;
    const size_t stop = text.find('"', value + 7);
    std::string raw = text.substr(value + 7, stop - value - 7), out;
    for (size_t i = 0; i < raw.size(); ++i) {
      const char* const entities[][2] = {{"&amp;", "&"}, {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&apos;", "'"}};
      bool replaced = false;
      for (const auto& entity : entities)
        if (raw.compare(i, std::char_traits<char>::length(entity[0]), entity[0]) == 0) {
          out += entity[1];
          i += std::char_traits<char>::length(entity[0]) - 1;
          replaced = true;
          break;
        }
      if (!replaced) out += raw[i];
    }
    return out;
  }
  return std::nullopt;
}

bool NamesThisMachine(const std::string& server) {
  wchar_t name[MAX_COMPUTERNAME_LENGTH + 1];
  DWORD size = MAX_COMPUTERNAME_LENGTH + 1;
  const std::string computer = GetComputerNameW(name, &size) ? Narrow(name) : "";
  return SameName(server, computer) || SameName(server, "localhost") || server == "." || SameName(server, "(local)");
}

bool ServiceRuns(const std::string& name) {
  SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT);
  if (!manager) return false;
  SERVICE_STATUS status{};
  SC_HANDLE service = OpenServiceW(manager, Widen(name).c_str(), SERVICE_QUERY_STATUS);
  const bool runs = service && QueryServiceStatus(service, &status) && status.dwCurrentState == SERVICE_RUNNING;
  if (service) CloseServiceHandle(service);
  CloseServiceHandle(manager);
  return runs;
}

// The database the server connected to: its SQL Server instance and name.
struct Served {
  std::string sqlInstance, database;
};

// Why the product's server cannot connect to its database; nothing when it
// can (served names the database then), or when it cannot tell.
std::optional<std::string> DatabaseProblem(Served& served) {
  std::wstring folder = ModulePath();
  folder.erase(folder.find_last_of(L'\\') + 1);
  const std::optional<std::string> config = ReadText(folder + L"CustomSettings.config");
  if (!config) return std::nullopt;  // no product server
  const std::string server = ConfigValue(*config, "DatabaseServer").value_or("");
  const std::string instance = ConfigValue(*config, "DatabaseInstance").value_or("");
  const std::string database = ConfigValue(*config, "DatabaseName").value_or("");
  if (!NamesThisMachine(server)) return std::nullopt;
  const std::string instanceName = instance.empty() ? "MSSQLSERVER" : instance;
  const std::optional<std::string> state = ReadText(L"C:\\ferrule-sim\\sqlstate.txt");
  if (!state) return std::nullopt;
  std::istringstream lines(*state);
  std::string line;
  bool inInstance = false, known = false, online = false;
  while (std::getline(lines, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.rfind("server ", 0) == 0) {
      const std::string rest = line.substr(7);
      inInstance = rest.size() > 8 && rest.compare(rest.size() - 8, 8, " | local") == 0 &&
                   SameName(rest.substr(0, rest.size() - 8), instanceName);
      known = known || inInstance;
    } else if (inInstance && line.rfind("  database ", 0) == 0) {
      const std::string rest = line.substr(11);
      const size_t bar = rest.rfind(" | ");
      if (bar != std::string::npos && SameName(rest.substr(0, bar), database) && rest.substr(bar + 3) == "ONLINE")
        online = true;
    }
  }
  if (!known) return std::nullopt;
  const std::string sqlService = SameName(instanceName, "MSSQLSERVER") ? "MSSQLSERVER" : "MSSQL$" + instanceName;
  const std::string where = server + (instance.empty() ? "" : "\\" + instance);
  if (!ServiceRuns(sqlService)) return "SQL Server " + where + " does not run (service " + sqlService + ")";
  if (database.empty()) return "CustomSettings.config names no database";
  if (!online) return "SQL Server " + where + " holds no online database " + database;
  served = {instanceName, database};
  return std::nullopt;
}

// Adds the service's row to the [Server Instance] table of the database in
// the SQL Server state, unless the service has one there already. The state
// file is replaced whole, as the played sqlcmd writes it.
void RecordServerInstance(const Served& served, const std::wstring& serviceName) {
  if (served.database.empty()) return;
  const std::wstring path = L"C:\\ferrule-sim\\sqlstate.txt";
  const std::optional<std::string> state = ReadText(path);
  if (!state) return;
  const std::string service = Narrow(serviceName);
  const std::string instance = service.substr(service.find('$') == std::string::npos ? 0 : service.find('$') + 1);
  wchar_t computer[MAX_COMPUTERNAME_LENGTH + 1] = {};
  DWORD size = MAX_COMPUTERNAME_LENGTH + 1;
  GetComputerNameW(computer, &size);
  std::vector<std::string> lines;
  std::istringstream in(*state);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  bool inInstance = false;
  std::size_t at = 0, ids = 0;  // where the row goes; the rows the table holds
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    if (line.rfind("server ", 0) == 0) {
      const std::string rest = line.substr(7);
      inInstance = rest.size() > 8 && rest.compare(rest.size() - 8, 8, " | local") == 0 &&
                   SameName(rest.substr(0, rest.size() - 8), served.sqlInstance);
    } else if (inInstance && line.rfind("  database ", 0) == 0) {
      const std::string rest = line.substr(11);
      const size_t bar = rest.rfind(" | ");
      if (bar == std::string::npos || !SameName(rest.substr(0, bar), served.database)) continue;
      std::size_t j = i + 1;
      for (; j < lines.size() && lines[j].rfind("    ", 0) == 0; ++j) {
        if (lines[j].rfind("    row Server Instance | ", 0) != 0) continue;
        ++ids;
        if (lines[j].find("| Service Name=" + service + " |") != std::string::npos) return;
      }
      at = j;
      break;
    }
  }
  if (!at) return;
  lines.insert(lines.begin() + static_cast<long>(at),
               "    row Server Instance | Server Instance ID=" + std::to_string(ids + 1) + " | Service Name=" + service +
                   " | Server Computer Name=" + Narrow(computer) + " | Server Instance Name=" + instance +
                   " | Status=0");
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  const std::wstring written = path + L".server";
  {
    std::ofstream out(written.c_str(), std::ios::binary | std::ios::trunc);
    out << text;
    if (!out) return;
  }
  MoveFileExW(written.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING);
}

void NoteStartFailure(const std::string& why) {
  std::ofstream log(L"C:\\ferrule-sim\\server-start.log", std::ios::binary | std::ios::app);
  log << Narrow(ModulePath()) << ": " << why << "\r\n";
}

DWORD WINAPI Control(DWORD control, DWORD, void*, void*) {
  switch (control) {
    case SERVICE_CONTROL_STOP:
    case SERVICE_CONTROL_SHUTDOWN:
      Report(SERVICE_STOP_PENDING);
      SetEvent(g_stop);
      return NO_ERROR;
    case SERVICE_CONTROL_INTERROGATE:
      SetServiceStatus(g_handle, &g_status);
      return NO_ERROR;
    default:
      return ERROR_CALL_NOT_IMPLEMENTED;
  }
}

void WINAPI ServiceMain(DWORD argc, wchar_t** argv) {
  g_handle = RegisterServiceCtrlHandlerExW(argc > 0 ? argv[0] : L"", Control, nullptr);
  if (!g_handle) return;
  g_stop = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  Report(SERVICE_START_PENDING);
  Served served;
  if (const std::optional<std::string> problem = DatabaseProblem(served)) {
    NoteStartFailure(*problem);
    Report(SERVICE_STOPPED, 1);
    return;
  }
  RecordServerInstance(served, argc > 0 ? argv[0] : L"");
  Report(SERVICE_RUNNING);
  WaitForSingleObject(g_stop, INFINITE);
  Report(SERVICE_STOPPED);
}

}  // namespace

int wmain() {
  // An own-process service: the control manager ignores the name in the table.
  SERVICE_TABLE_ENTRYW table[] = {{const_cast<wchar_t*>(L""), ServiceMain}, {nullptr, nullptr}};
  if (StartServiceCtrlDispatcherW(table)) return 0;
  if (GetLastError() == ERROR_FAILED_SERVICE_CONTROLLER_CONNECT)
    std::fputs("This program runs as a Windows service only (start it with sc start).\n", stderr);
  return 1;
}
