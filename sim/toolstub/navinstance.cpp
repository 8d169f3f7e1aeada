#include "navinstance.h"

#include <windows.h>

#include <regex>

#include "machine.h"
#include "text.h"

namespace sim {

namespace {

const char kPrefix[] = "MicrosoftDynamicsNAVServer$";

std::string ImagePath(const std::string& service) {
  const std::wstring key = Wide("SYSTEM\\CurrentControlSet\\Services\\" + service);
  wchar_t value[2048];
  DWORD size = sizeof value;
  if (RegGetValueW(HKEY_LOCAL_MACHINE, key.c_str(), L"ImagePath", RRF_RT_REG_SZ | RRF_RT_REG_EXPAND_SZ | RRF_NOEXPAND,
                   nullptr, value, &size) != ERROR_SUCCESS)
    return "";
  return Utf8(value);
}

// The program of an image path: quoted, or up to the first blank.
std::string ProgramFolder(const std::string& imagePath) {
  std::string program;
  if (!imagePath.empty() && imagePath[0] == '"') {
    program = imagePath.substr(1, imagePath.find('"', 1) - 1);
  } else {
    program = imagePath.substr(0, imagePath.find(' '));
  }
  const size_t slash = program.find_last_of('\\');
  return slash == std::string::npos ? "" : program.substr(0, slash + 1);
}

}  // namespace

NavInstance FindNavInstance(const std::string& serverInstance) {
  NavInstance instance;
  instance.name = serverInstance;
  if (Lower(serverInstance).rfind(Lower(kPrefix), 0) == 0) instance.name = serverInstance.substr(sizeof kPrefix - 1);
  instance.service = kPrefix + instance.name;
  const std::string imagePath = ImagePath(instance.service);
  instance.exists = !instance.name.empty() && !imagePath.empty();
  instance.running = instance.exists && IsServiceRunning(instance.service);
  instance.folder = ProgramFolder(imagePath);
  return instance;
}

std::optional<std::string> NavSetting(const NavInstance& instance, const std::string& key) {
  auto bytes = ReadBytes(instance.folder + "CustomSettings.config");
  if (!bytes) return std::nullopt;
  const std::string text = DecodeFileText(*bytes);
  static const std::regex add(R"rx(<add\s+key="([^"]*)"\s+value="([^"]*)")rx", std::regex::icase);
  for (std::sregex_iterator it(text.begin(), text.end(), add), end; it != end; ++it)
    if (SameText((*it)[1].str(), key)) return (*it)[2].str();
  return std::nullopt;
}

bool OpenNavDatabase(const NavInstance& instance, NavDatabase& db) {
  const std::string server = NavSetting(instance, "DatabaseServer").value_or("");
  const std::string sqlInstance = NavSetting(instance, "DatabaseInstance").value_or("");
  db.server = server + (sqlInstance.empty() ? "" : "\\" + sqlInstance);
  db.name = NavSetting(instance, "DatabaseName").value_or("");
  std::string error;
  if (!LoadState(StatePath(), db.state, error)) return false;
  db.sqlServer = FindSqlServer(db.state, db.server);
  db.database = db.sqlServer ? db.sqlServer->FindDatabase(db.name) : nullptr;
  return true;
}

bool SaveNavDatabase(const NavDatabase& db) { return SaveState(StatePath(), db.state); }

}  // namespace sim
