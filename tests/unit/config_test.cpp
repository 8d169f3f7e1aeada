#include <gtest/gtest.h>

#include "deploy/config.h"
#include "fake/app_fixture.h"

namespace ferrule::testing {
namespace {

TEST(EditConfigText, AttributeModeCases) {
  struct Case {
    std::string what, text, key, value, result;
  } cases[] = {
      {"key matches without regard to case", "<add key=\"CertificateThumbprint\" value=\"\" />", "certificatethumbprint",
       "AB12", "<add key=\"CertificateThumbprint\" value=\"AB12\" />\r\n"},
      {"key must stand in quotes", "<add key=\"ClientServicesCertificateThumbprint\" value=\"x\" />",
       "ServicesCertificateThumbprint", "y", "<add key=\"ClientServicesCertificateThumbprint\" value=\"x\" />\r\n"},
      {"longer name that begins with the key", "<add key=\"ServerInstanceName\" value=\"x\" />", "ServerInstance", "y",
       "<add key=\"ServerInstanceName\" value=\"x\" />\r\n"},
      {"state attribute when there is no value", "\t<Component Id=\"WebClient\" State=\"Local\" ShowOptionNode=\"yes\"/>",
       "WebClient", "Absent", "\t<Component Id=\"WebClient\" State=\"Absent\" ShowOptionNode=\"yes\"/>\r\n"},
      {"value wins over state", "<X Id=\"SQLServer\" State=\"s\" Value=\"old\"/>", "SQLServer", "DEVBOX",
       "<X Id=\"SQLServer\" State=\"s\" Value=\"DEVBOX\"/>\r\n"},
      {"every matching line, LF ends become CR LF", "a \"K\" value=\"1\"\nb \"K\" value=\"2\"", "k", "3",
       "a \"K\" value=\"3\"\r\nb \"K\" value=\"3\"\r\n"},
      {"no closing quote: the last character stands in", "x \"K\" value=\"abc", "K", "Z", "x \"K\" value=\"Zc\r\n"},
      {"matching line without attribute stays", "<x \"K\" other=\"1\"/>\r\n\r\n", "K", "v", "<x \"K\" other=\"1\"/>\r\n\r\n"},
      {"lone CR ends a line", "a\rb\r\n", "K", "v", "a\r\nb\r\n"},
      {"empty file stays empty", "", "K", "v", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(EditConfigText(c.text, c.key, c.value, ConfigMode::Attribute), c.result) << c.what;
}

TEST(EditConfigText, ReplaceModeIsCaseBlindAndLeavesTheRest) {
  EXPECT_EQ(EditConfigText("<Parameter Value=\"c:\\program files (x86)\\NAV\" />\r\nC:\\Program Files (x86)\\x",
                           "C:\\Program Files (x86)\\", "D:\\Apps\\", ConfigMode::Replace),
            "<Parameter Value=\"D:\\Apps\\NAV\" />\r\nD:\\Apps\\x\r\n");
}

class ConfigTest : public AppTest {};

TEST_F(ConfigTest, SetConfigValueRewritesTheFileAndTurnsLocalhostIntoTheComputerName) {
  m.AddFile("C:\\NAV\\CustomSettings.config", "<add key=\"DatabaseServer\" value=\"x\" />\n");
  m.readOnlyFiles.insert("c:\\nav\\customsettings.config");
  EXPECT_TRUE(SetConfigValue(app, "C:\\NAV\\CustomSettings.config", "Databaseserver", "LocalHost", ConfigMode::Attribute));
  EXPECT_EQ(m.FileText("C:\\NAV\\CustomSettings.config"), "<add key=\"DatabaseServer\" value=\"DEVBOX\" />\r\n");
}

TEST_F(ConfigTest, FailuresAreLoggedAndChangeNothing) {
  EXPECT_FALSE(SetConfigValue(app, "C:\\none.config", "K", "v", ConfigMode::Attribute));
  m.AddFile("C:\\locked.config", "a");
  m.lockedFiles.insert("c:\\locked.config");
  EXPECT_FALSE(SetConfigValue(app, "C:\\locked.config", "K", "v", ConfigMode::Attribute));
  EXPECT_EQ(m.LogMessages(),
            (std::vector<std::string>{"Unable to read C:\\none.config", "write configfile C:\\locked.config failed"}));
  EXPECT_EQ(m.FileText("C:\\locked.config"), "a");
}

}  // namespace
}  // namespace ferrule::testing
