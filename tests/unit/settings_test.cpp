#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "common/settings.h"
#include "common/text.h"

namespace ferrule::testing {
namespace {

// The ferrule.ini of a release names every setting at its built-in default,
// each after a comment, and nothing else: a setting added, renamed or given
// another default without the file following fails here.
TEST(SettingsTest, TheReleasesIniHoldsEverySettingAtItsDefaultWithAComment) {
  std::ifstream file(std::string(FERRULE_SOURCE_DIR) + "/package/ferrule.ini", std::ios::binary);
  ASSERT_TRUE(file) << "package/ferrule.ini";
  std::stringstream text;
  text << file.rdbuf();

  std::map<std::string, std::string> values;  // lower-case name -> value
  bool commented = false;  // the lines since the last blank one began with a comment
  for (const std::string& raw : Split(text.str(), "\n")) {
    const std::string line = TrimWhite(raw);
    if (line.empty() || line[0] == '[') {
      commented = false;
    } else if (line[0] == ';') {
      commented = true;
    } else if (const std::size_t eq = line.find('='); eq != std::string::npos) {
      const std::string name = TrimWhite(line.substr(0, eq));
      EXPECT_TRUE(commented) << name << " has no comment above it";
      EXPECT_TRUE(values.emplace(ToLower(name), TrimWhite(line.substr(eq + 1))).second) << name << " twice";
    }
  }

  const Settings defaults;
  for (const SettingField& field : SettingFields()) {
    const auto it = values.find(ToLower(field.name));
    ASSERT_NE(it, values.end()) << field.name << " is missing";
    EXPECT_EQ(it->second, defaults.*field.value) << field.name;
    values.erase(it);
  }
  EXPECT_TRUE(values.empty()) << values.begin()->first << " is no setting";

  Settings read;
  read.Apply(text.str());
  for (const SettingField& field : SettingFields()) EXPECT_EQ(read.*field.value, defaults.*field.value) << field.name;
}

TEST(SettingsTest, LogKeepIsAWholeNumberFromOne) {
  const struct {
    const char* text;
    int count;
  } cases[] = {{"50", 50}, {"1", 1}, {"007", 7}, {"0", 50}, {"-3", 50}, {"", 50}, {"ten", 50}, {"2.5", 50}, {"9999999", 50}};
  for (const auto& c : cases) {
    Settings s;
    s.Apply(std::string("[Ferrule]\r\nlogkeep = ") + c.text + "\r\n");
    EXPECT_EQ(s.LogKeepCount(), c.count) << c.text;
  }
}

}  // namespace
}  // namespace ferrule::testing
