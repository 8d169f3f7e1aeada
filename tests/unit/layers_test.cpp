// The layers point one way: each folder of src/ includes only the folders
// below it, never one beside it or above it, and only the platform's own
// implementation reaches Windows.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct Layer {
  const char* folder;                   // under src; "" for the files at its top
  std::vector<std::string> mayInclude;  // folders (with "/") or headers under src
  bool reachesWindows = false;          // may include <windows.h> and its kin
};

// From the bottom up. The window (platform/window.h) is the shell's alone: a
// command that cannot include it cannot read a control.
const std::vector<std::string> kBelowCommands = {"common/", "platform/platform.h", "sysaccess/", "sql/", "product/"};

std::vector<std::string> With(std::vector<std::string> folders, std::initializer_list<const char*> more) {
  folders.insert(folders.end(), more.begin(), more.end());
  return folders;
}

const std::vector<Layer>& Layers() {
  static const std::vector<Layer> layers = {
      {"common", {"common/"}},
      {"platform", {"platform/"}, true},
      {"sysaccess", {"common/", "platform/platform.h", "sysaccess/"}},
      {"sql", {"common/", "platform/platform.h", "sysaccess/", "sql/"}},
      {"product", kBelowCommands},
      {"services", With(kBelowCommands, {"services/"})},
      {"database", With(kBelowCommands, {"services/", "database/"})},
      {"media", With(kBelowCommands, {"services/", "database/", "media/"})},
      {"deploy", With(kBelowCommands, {"services/", "database/", "deploy/"})},
      {"extensions", With(kBelowCommands, {"services/", "database/", "extensions/"})},
      {"report", With(kBelowCommands, {"services/", "database/", "deploy/", "report/"})},
      {"shell", With(kBelowCommands, {"platform/window.h", "services/", "database/", "media/", "deploy/",
                                      "extensions/", "report/", "shell/"})},
      {"runner", With(kBelowCommands, {"platform/console.h", "services/", "database/", "media/", "deploy/",
                                       "extensions/", "report/", "runner/"})},
      {"", {"common/", "platform/", "shell/", "runner/"}, true},
  };
  return layers;
}

const Layer* LayerOf(const std::string& relative) {
  const std::string top = relative.find('/') == std::string::npos ? "" : relative.substr(0, relative.find('/'));
  for (const Layer& layer : Layers())
    if (top == layer.folder) return &layer;
  return nullptr;
}

bool Allowed(const Layer& layer, const std::string& header) {
  for (const std::string& allowed : layer.mayInclude)
    if (allowed.back() == '/' ? header.rfind(allowed, 0) == 0 : header == allowed) return true;
  return false;
}

// Every header a file includes, quoted or in angle brackets, with its line.
std::vector<std::pair<int, std::string>> Includes(const fs::path& file, bool angled) {
  static const std::regex quoted(R"(^\s*#\s*include\s*"([^"]+)\")"), system(R"(^\s*#\s*include\s*<([^>]+)>)");
  std::vector<std::pair<int, std::string>> found;
  std::ifstream in(file);
  std::string line;
  std::smatch match;
  for (int number = 1; std::getline(in, line); ++number)
    if (std::regex_search(line, match, angled ? system : quoted)) found.emplace_back(number, match[1]);
  return found;
}

bool IsWindowsHeader(const std::string& header) {
  static const std::set<std::string> windows = {"windows.h", "shellapi.h", "shlobj.h", "commctrl.h", "richedit.h",
                                                "winsvc.h",  "shobjidl.h", "objbase.h", "winreg.h"};
  return windows.count(header) != 0;
}

// What the check says of one file; empty when its includes keep their place.
std::vector<std::string> Faults(const fs::path& file, const std::string& relative) {
  std::vector<std::string> faults;
  const Layer* layer = LayerOf(relative);
  if (!layer) return {relative + " lies in a folder no layer names"};
  for (const auto& [line, header] : Includes(file, false))
    if (!Allowed(*layer, header))
      faults.push_back(relative + ":" + std::to_string(line) + " includes \"" + header + "\"");
  for (const auto& [line, header] : Includes(file, true))
    if (!layer->reachesWindows && IsWindowsHeader(header))
      faults.push_back(relative + ":" + std::to_string(line) + " reaches Windows past the platform");
  return faults;
}

TEST(Layers, EveryFolderIncludesOnlyTheLayersBelowIt) {
  const fs::path src = fs::path(FERRULE_SOURCE_DIR) / "src";
  std::set<std::string> seen;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(src)) {
    const std::string extension = entry.path().extension().string();
    if (extension != ".h" && extension != ".cpp") continue;
    const std::string relative = fs::relative(entry.path(), src).generic_string();
    if (const Layer* layer = LayerOf(relative)) seen.insert(layer->folder);
    for (const std::string& fault : Faults(entry.path(), relative)) ADD_FAILURE() << fault;
  }
  for (const Layer& layer : Layers()) EXPECT_TRUE(seen.count(layer.folder)) << "no sources for " << layer.folder;
}

// The check itself must see a wrong include, or a passing run proves nothing.
TEST(Layers, AnIncludeUpwardsOrSidewaysIsSeen) {
  const fs::path probe = fs::temp_directory_path() / "ferrule_layers_probe.cpp";
  const struct {
    const char* where;  // the probe's place under src
    const char* text;
    std::size_t faults;
  } cases[] = {
      {"sql/probe.cpp", "#include \"sql/batch.h\"\n#include \"sysaccess/host.h\"\n", 0},
      {"sql/probe.cpp", "  # include \"shell/app.h\"\n", 1},
      {"sysaccess/probe.cpp", "#include \"sql/batch.h\"\n", 1},
      {"database/probe.cpp", "#include \"deploy/middletier.h\"\n", 1},
      {"media/probe.cpp", "#include \"deploy/clients.h\"\n#include \"extensions/checks.h\"\n", 2},
      {"deploy/probe.cpp", "#include \"platform/window.h\"\n", 1},
      {"services/probe.cpp", "#include \"database/users.h\"\n", 1},
      {"database/probe.cpp", "#include <windows.h>\n", 1},
      {"platform/win32/probe.cpp", "#include <windows.h>\n#include \"platform/window.h\"\n", 0},
      {"newfolder/probe.cpp", "", 1},
      {"runner/probe.cpp", "#include \"shell/app.h\"\n#include \"platform/window.h\"\n", 2},
      {"shell/probe.cpp", "#include \"runner/plan.h\"\n", 1},
  };
  for (const auto& c : cases) {
    std::ofstream(probe) << c.text;
    EXPECT_EQ(Faults(probe, c.where).size(), c.faults) << c.where << ": " << c.text;
  }
  fs::remove(probe);
}

}  // namespace
