#include <gtest/gtest.h>

#include "fake/fake_platform.h"
#include "shell/app.h"
#include "sysaccess/fileindex.h"
#include "sysaccess/versioninfo.h"

namespace ferrule::testing {
namespace {

// The index, the installed products and the version readers need the files,
// the registry, the window's log and status bar, and the name of the running
// program: no programs, no services.
class FileIndexTest : public ::testing::Test {
 protected:
  FakeSystem sys;
  FakeRegistry reg;
  FakeFiles files;
  FakeUi ui;
  FakePlatform parts{sys, reg, files, ui};
  Platform platform = parts.platform();
  App app{platform, ui};
};

TEST_F(FileIndexTest, RootFilesComeFirstAndDotFoldersAndOurOwnExeAreLeftOut) {
  files.AddFile("D:\\media\\b\\c.txt");
  files.AddFile("D:\\media\\a.txt");
  files.AddFile("D:\\media\\.git\\config");
  files.AddFile("D:\\media\\b\\deeper\\d.txt");
  sys.exePath = "D:\\media\\Ferrule.EXE";
  files.AddFile(sys.exePath);
  EXPECT_EQ(IndexFolder(app, "D:\\media\\\\", "*.*", "/s"), "D:\\media\\a.txt|D:\\media\\b\\c.txt|D:\\media\\b\\deeper\\d.txt|");
  EXPECT_EQ(ui.status[0], "Indexing D:\\media\\b\\deeper");
  EXPECT_EQ(IndexFolder(app, "D:\\media", "*.*", ""), "D:\\media\\a.txt|") << "no /S: no subfolders";
  EXPECT_EQ(IndexFolder(app, "D:\\media", "c.txt", "/S"), "D:\\media\\b\\c.txt|") << "pattern applies below too";
  EXPECT_EQ(IndexFolder(app, "D:\\nothing", "*.*", "/S"), "");
}

TEST_F(FileIndexTest, FindInIndexCases) {
  const std::string index = "E:\\a\\FINSQL.EXE|E:\\a\\finsql.exe.config|E:\\installers\\x.msi|E:\\installers\\y.msi|";
  struct Case {
    std::string name;
    bool all;
    std::string result;
  } cases[] = {
      {"finsql.exe", false, "E:\\a\\FINSQL.EXE"},
      {"finsql.exe", true, "E:\\a\\FINSQL.EXE|E:\\a\\finsql.exe.config|"},
      {"exe.config", false, "E:\\a\\finsql.exe.config"},
      {"e:\\INSTALLERS\\", true, "E:\\installers\\x.msi|E:\\installers\\y.msi|"},
      {"y.msi", true, "E:\\installers\\y.msi|"},
  };
  for (const Case& c : cases) EXPECT_EQ(FindInIndex(app, index, c.name, "|", c.all), c.result) << c.name;
  EXPECT_TRUE(ui.logLines.empty());
  EXPECT_EQ(FindInIndex(app, index, "Setup.EXE", "|", false), "");
  EXPECT_EQ(ui.LogMessages(), (std::vector<std::string>{"setup.exe not found"}));
}

TEST_F(FileIndexTest, FindInIndexListsAnItemOnceWhenTheNameOccursTwiceInIt) {
  EXPECT_EQ(FindInIndex(app, "C:\\x\\x.txt|C:\\y.txt|", "\\x", "|", true), "C:\\x\\x.txt|");
}

TEST_F(FileIndexTest, ListInstalledProductsFiltersByNameAndVersionPrefix) {
  // Entries of 32-bit setups: the 32-bit view, which a clear flag reads.
  const std::string u = "SOFTWARE\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";
  reg.SetRegString(u + "{1}", "DisplayName", "Microsoft Dynamics 365 Business Central Server");
  reg.SetRegString(u + "{1}", "DisplayVersion", "14.0.29530.0");
  reg.SetRegString(u + "{2}", "DisplayName", "Microsoft Dynamics NAV 2018 Server");
  reg.SetRegString(u + "{2}", "DisplayVersion", "11.0.19394.0");
  reg.SetRegString(u + "{3}", "DisplayName", "No version");
  reg.AddRegKey(u + "{4}");
  EXPECT_EQ(ListInstalledProducts(app, "", "", false),
            "Microsoft Dynamics 365 Business Central Server,14.0.29530.0|Microsoft Dynamics NAV 2018 Server,11.0.19394.0|");
  EXPECT_EQ(ListInstalledProducts(app, "dynamics", "11.0", false), "Microsoft Dynamics NAV 2018 Server,11.0.19394.0|");
  EXPECT_EQ(ListInstalledProducts(app, "server", "15", false), "");
  EXPECT_EQ(ListInstalledProducts(app, "", "", true), "") << "the 64-bit view holds none of them";
}

TEST_F(FileIndexTest, ReadFileVersionInfoFields) {
  files.AddFile("D:\\srv.exe", "MZ",
            MakeVersionBlock({{"FileVersion", " 23.1.11877.0 "}, {"ProductVersion", "23.1.11877.0+abcdef"},
                              {"CompanyName", "Contoso"}}));
  EXPECT_EQ(ReadFileVersionInfo(app, "D:\\srv.exe", kFileVersion, false), "23.1.11877.0");
  EXPECT_EQ(ReadFileVersionInfo(app, "D:\\srv.exe", kProductVersion, false), "23.1.11877.0+abcdef");
  EXPECT_EQ(ReadFileVersionInfo(app, "D:\\srv.exe", kCompanyName | kFileVersion | kLanguage, true),
            "FileVersion:\t 23.1.11877.0 \nCompanyName:\tContoso\nLanguage:\tEnglish (United States)");
  EXPECT_EQ(ReadFileVersionInfo(app, "D:\\srv.exe", kComments, false), "") << "absent field";
}

TEST_F(FileIndexTest, ReadFileVersionInfoIsEmptyWithoutAResource) {
  files.AddFile("D:\\empty.exe", "", MakeVersionBlock({{"FileVersion", "1.0"}}));
  files.AddFile("D:\\plain.exe", "MZ");
  files.AddFile("D:\\garbage.exe", "MZ", std::string("\x05\x00\x01", 3));
  for (const char* path : {"D:\\empty.exe", "D:\\plain.exe", "D:\\missing.exe", "D:\\garbage.exe"})
    EXPECT_EQ(ReadFileVersionInfo(app, path, kFileVersion, false), "") << path;
}

TEST_F(FileIndexTest, ReadFileVersionInfoUsesTheFirstTranslation) {
  files.AddFile("D:\\de.exe", "MZ", MakeVersionBlock({{"FileVersion", "6.0.1"}}, 0x0407, 0x04E4));
  EXPECT_EQ(ReadFileVersionInfo(app, "D:\\de.exe", kFileVersion, false), "6.0.1");
}

}  // namespace
}  // namespace ferrule::testing
