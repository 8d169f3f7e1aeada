#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "sysaccess/config.h"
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

// What an XML parser says of the bytes: "" when they are well-formed XML,
// else its complaint.
std::string XmlComplaint(const std::string& bytes) {
  char name[] = "/tmp/ferrule-config-XXXXXX";
  const int fd = mkstemp(name);
  if (fd < 0) return "no temporary file";
  const bool written = write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
  close(fd);
  std::string complaint = written ? "" : "not written";
  if (written) {
    const std::string command = std::string("xmllint --noout ") + name + " 2>&1";
    if (FILE* out = popen(command.c_str(), "r")) {
      char buf[512];
      while (std::fgets(buf, sizeof buf, out)) complaint += buf;
      if (pclose(out) != 0 && complaint.empty()) complaint = "xmllint failed";
    } else {
      complaint = "xmllint did not start";
    }
  }
  std::remove(name);
  return complaint;
}

bool HaveXmllint() { return std::system("xmllint --version >/dev/null 2>&1") == 0; }

TEST_F(ConfigTest, ValuesAreXmlEscapedAndWrittenInTheEncodingTheFileHas) {
  // scripts/setup installs it: a machine without it must not pass unread.
  ASSERT_TRUE(HaveXmllint()) << "xmllint (libxml2-utils) is not installed";
  // R&D O'Hara <x> "q" Mueller, with a typographic apostrophe and an umlaut.
  const std::string value = "R&D O\xE2\x80\x99Hara <x> \"q\" M\xC3\xBCller";
  const std::string escaped = "R&amp;D O\xE2\x80\x99Hara &lt;x&gt; &quot;q&quot; M\xC3\xBCller";
  const std::string ansiEscaped = "R&amp;D O\x92Hara &lt;x&gt; &quot;q&quot; M\xFCller";
  const std::string body = "<appSettings>\r\n  <add key=\"ServerInstance\" value=\"old\" />\r\n</appSettings>\r\n";
  auto changed = [&](const std::string& v) {
    return "<appSettings>\r\n  <add key=\"ServerInstance\" value=\"" + v + "\" />\r\n</appSettings>\r\n";
  };
  struct Case {
    std::string what, head, written;
  } cases[] = {
      {"UTF-8 declared", "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n", escaped},
      {"UTF-8 declared in capitals, single quotes", "<?xml version='1.0' encoding = 'UTF-8'?>\r\n", escaped},
      {"byte-order mark and declaration", "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n", escaped},
      {"byte-order mark alone", "\xEF\xBB\xBF", escaped},
      {"declaration without encoding (XML reads UTF-8)", "<?xml version=\"1.0\"?>\r\n", escaped},
      {"Windows-1252 declared", "<?xml version=\"1.0\" encoding=\"windows-1252\"?>\r\n", ansiEscaped},
      {"no declaration (XML reads UTF-8)", "", escaped},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = "C:\\NAV\\CustomSettings.config";
    m.AddFile(path, c.head + body);
    ASSERT_TRUE(SetConfigValue(app, path, "ServerInstance", value, ConfigMode::Attribute));
    EXPECT_EQ(m.FileText(path), c.head + changed(c.written));
    EXPECT_EQ(XmlComplaint(m.FileText(path)), "");
  }
  // A file saved by hand in the ANSI code page, without a declaration, holds
  // bytes that are no UTF-8: it stays what it is.
  const std::string path = "C:\\NAV\\Hand.config";
  m.AddFile(path, "<appSettings>\r\n  <add key=\"Note\" value=\"Gr\xFC\xDF\" />\r\n  <add key=\"ServerInstance\" value=\"old\" />\r\n</appSettings>\r\n");
  ASSERT_TRUE(SetConfigValue(app, path, "ServerInstance", value, ConfigMode::Attribute));
  EXPECT_EQ(m.FileText(path), "<appSettings>\r\n  <add key=\"Note\" value=\"Gr\xFC\xDF\" />\r\n  <add key=\"ServerInstance\" value=\"" +
                                  ansiEscaped + "\" />\r\n</appSettings>\r\n");
}

TEST_F(ConfigTest, ReplaceModeEscapesTheReplacementToo) {
  const std::string path = "C:\\Temp\\NavInstallConfigFile.xml";
  m.AddFile(path, "<Parameter Id=\"TargetPath\" Value=\"C:\\Program Files (x86)\\NAV\"/>\r\n");
  ASSERT_TRUE(SetConfigValue(app, path, "C:\\Program Files (x86)\\", "D:\\R&D\\", ConfigMode::Replace));
  EXPECT_EQ(m.FileText(path), "<Parameter Id=\"TargetPath\" Value=\"D:\\R&amp;D\\NAV\"/>\r\n");
}

}  // namespace
}  // namespace ferrule::testing
