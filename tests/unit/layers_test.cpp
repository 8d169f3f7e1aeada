// The layers point one way: what lies below the commands knows nothing of
// them, of the shell or of Windows itself.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct Layer {
  const char* folder;
  std::vector<std::string> mayInclude;  // folders (with "/") or headers under src
};

const Layer kLayers[] = {
    {"sysaccess", {"common/", "platform/platform.h", "sysaccess/"}},
    {"sql", {"common/", "platform/platform.h", "sysaccess/", "sql/"}},
};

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

TEST(Layers, SystemAccessAndSqlIncludeNothingAboveThemselves) {
  const fs::path src = fs::path(FERRULE_SOURCE_DIR) / "src";
  for (const Layer& layer : kLayers) {
    int files = 0;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(src / layer.folder)) {
      const std::string extension = entry.path().extension().string();
      if (extension != ".h" && extension != ".cpp") continue;
      ++files;
      const std::string name = fs::relative(entry.path(), src).generic_string();
      for (const auto& [line, header] : Includes(entry.path(), false))
        EXPECT_TRUE(Allowed(layer, header)) << name << ":" << line << " includes \"" << header << "\"";
      for (const auto& [line, header] : Includes(entry.path(), true))
        EXPECT_NE(header, "windows.h") << name << ":" << line << " reaches Windows past the platform";
    }
    EXPECT_GT(files, 0) << "no sources under src/" << layer.folder;
  }
}

// The check itself must see a wrong include, or a passing run proves nothing.
TEST(Layers, AnUpwardIncludeIsSeen) {
  const fs::path file = fs::temp_directory_path() / "ferrule_layers_probe.cpp";
  std::ofstream(file) << "#include \"sql/batch.h\"\n  # include \"shell/app.h\"\n#include <windows.h>\n";
  const auto quoted = Includes(file, false);
  ASSERT_EQ(quoted.size(), 2u);
  EXPECT_TRUE(Allowed(kLayers[1], quoted[0].second));
  EXPECT_FALSE(Allowed(kLayers[1], quoted[1].second));
  EXPECT_FALSE(Allowed(kLayers[0], quoted[0].second)) << "the system access layer is below sql";
  EXPECT_EQ(Includes(file, true).at(0).second, "windows.h");
  fs::remove(file);
}

}  // namespace
