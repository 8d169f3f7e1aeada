#include <gtest/gtest.h>

#include "common/version.h"

#include "fake/app_fixture.h"
#include "media/detection.h"
#include "media/selection.h"
#include "shell/layout.h"
#include "shell/startup.h"
#include "sysaccess/versioninfo.h"

namespace ferrule::testing {
namespace {

class MediaTest : public AppTest {
 protected:
  void SetUp() override {
    Start();
    m.logLines.clear();
    m.calls.clear();
  }
  // Media with the product's server program of that version at the root of drive.
  void AddMedia(const std::string& root, const std::string& productVersion, bool finsql = false) {
    const std::string block = MakeVersionBlock({{"FileVersion", productVersion}, {"ProductVersion", productVersion}});
    if (finsql) m.AddFile(root + "RoleTailoredClient\\program files\\finsql.exe", "MZ", block);
    m.AddFile(root + "ServiceTier\\program files\\Microsoft Dynamics NAV\\Service\\Microsoft.Dynamics.Nav.Server.exe",
              "MZ", block);
    m.AddFile(root + "installers\\DK\\Server\\setup.msi");
    m.AddFile(root + "installers\\NL\\Server\\setup.msi");
    m.AddFile(root + "installers\\DK\\Client\\setup.msi");
    m.AddFile(root + "setup.exe");
  }
  // An Uninstall entry as a 32-bit setup (the client's) or a 64-bit one (the server's) registers it.
  void AddInstalled(const std::string& name, const std::string& version, bool view64 = false) {
    const std::string key = std::string(view64 ? "SOFTWARE\\" : "SOFTWARE\\Wow6432Node\\") +
                            "Microsoft\\Windows\\CurrentVersion\\Uninstall\\" + name;
    m.SetRegString(key, "DisplayName", name);
    m.SetRegString(key, "DisplayVersion", version);
  }
  std::vector<std::string> Items(int id) { return m.controls.at(id).items; }
};

TEST_F(MediaTest, AFolderOfBusinessCentral23IsIndexedAndDetected) {
  AddMedia("D:\\BC23\\", "23.1.11877.0+abcdef");
  m.folderAnswers = {"D:\\BC23"};
  Click(kChooseMediaFolder);
  EXPECT_EQ(m.folderDialogTitles.back(), "Select Installation Source");
  EXPECT_EQ(app.media.source, "D:\\BC23\\");
  EXPECT_EQ(app.media.productText, "23.1.11877.0");
  EXPECT_EQ(app.media.majorVersion, 23);
  EXPECT_EQ(app.media.subVersion, 1);
  EXPECT_EQ(m.GetText(kSourceField), "On DVD: 23.1.11877.0");
  for (const char* line : {"D:\\BC23", "Microsoft Dynamics NAV Server found on DVD", "Global NAV version: 23",
                           "NAV subversion: 1", "Language(s): DK|NL|", "Installed client version: Microsoft Dynamics 365 ",
                           "finsql.exe not found"})
    EXPECT_TRUE(m.Logged(line)) << line;
  EXPECT_EQ(m.GetText(kInstallFolderField), "C:\\Program Files (x86)\\Microsoft Dynamics 365 Business Central\\");
  EXPECT_EQ(Items(kCredentialType),
            (std::vector<std::string>{"Windows", "UserName", "NavUserPassword", "AccessControlService"}));
  ASSERT_EQ(m.messages.size(), 1u);
  EXPECT_EQ(m.messages[0].caption, "Version not installed");
  EXPECT_EQ(m.messages[0].text,
            "There is no installation for Microsoft Dynamics 365 for version 23.1. This may result on non working "
            "services or clients. You can do a full install of this version of NAV using the Install from DVD button.");
  EXPECT_FALSE(app.media.alreadyInstalled);
  EXPECT_EQ(m.GetText(kInstallationId), "23_1_11877_0_261215093005");
  EXPECT_TRUE(m.IsEnabled(kQuit)) << "busy state ended";
}

TEST_F(MediaTest, NavWithDevelopmentEnvironmentInstalledAndATypedIdKept) {
  AddMedia("E:\\", "11.0.19394.0", true);
  AddInstalled("Microsoft Dynamics NAV 2018 RoleTailored Client", "11.0.19394.0");
  m.controls.at(kInstallationId).text = "MYDB";
  m.folderAnswers = {"E:\\"};
  Click(kChooseMediaFolder);
  EXPECT_EQ(app.media.source, "E:\\");
  EXPECT_TRUE(app.media.hasDevelopmentEnvironment);
  EXPECT_TRUE(m.Logged("finSQL.exe found on DVD"));
  EXPECT_TRUE(m.Logged("Installed client version: Microsoft Dynamics NAV 11.0.19394.0"));
  EXPECT_EQ(m.GetText(kInstallFolderField), "C:\\Program Files (x86)\\Microsoft Dynamics NAV");
  ASSERT_FALSE(m.messages.empty());
  EXPECT_EQ(m.messages.back().text.substr(0, 60), "There is no service of Microsoft Dynamics NAV installed for ");
  EXPECT_TRUE(app.media.alreadyInstalled);
  EXPECT_EQ(m.GetText(kInstallationId), "MYDB");
  EXPECT_EQ(Items(kCredentialType), (std::vector<std::string>{"Windows", "UserName", "NavUserPassword"}));
  AddInstalled("Microsoft Dynamics NAV 2018 Server", "11.0.19394.0", true);
  m.messages.clear();
  m.folderAnswers = {"E:\\"};
  Click(kChooseMediaFolder);
  EXPECT_TRUE(m.messages.empty()) << "client and server of this version are there";
  EXPECT_TRUE(m.Logged("Installed server version: Microsoft Dynamics NAV 11.0.19394.0"));
}

TEST_F(MediaTest, TheClientIsLookedUpInThe32BitViewAndTheServerInThe64BitView) {
  const std::string tail =
      " This may result on non working services or clients. You can do a full install of this version of NAV using "
      "the Install from DVD button.";
  struct Case {
    const char* what;
    bool client, server;  // registered, each in the view of its own bitness
    std::string message;
    bool installed;
  } cases[] = {
      {"only the client", true, false,
       "There is no service of Microsoft Dynamics NAV installed for version 11.0." + tail, true},
      {"only the server", false, true, "There is no client of Microsoft Dynamics NAV installed For version 11.0." + tail,
       true},
      {"both", true, true, "", true},
      {"neither", false, false, "There is no installation for Microsoft Dynamics NAV for version 11.0." + tail, false},
  };
  AddMedia("E:\\", "11.0.19394.0");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    m.ClearRegistry();
    if (c.client) AddInstalled("Microsoft Dynamics NAV 2018 RoleTailored Client", "11.0.19394.0");
    if (c.server) AddInstalled("Microsoft Dynamics NAV 2018 Server", "11.0.19394.0", true);
    m.messages.clear();
    m.logLines.clear();
    m.folderAnswers = {"E:\\"};
    Click(kChooseMediaFolder);
    EXPECT_TRUE(m.Logged(std::string("Installed client version: Microsoft Dynamics NAV ") +
                         (c.client ? "11.0.19394.0" : "")));
    EXPECT_TRUE(m.Logged(std::string("Installed server version: Microsoft Dynamics NAV ") +
                         (c.server ? "11.0.19394.0" : "")));
    if (c.message.empty()) {
      EXPECT_TRUE(m.messages.empty());
    } else {
      ASSERT_EQ(m.messages.size(), 1u);
      EXPECT_EQ(m.messages[0].caption, "Version not installed");
      EXPECT_EQ(m.messages[0].text, c.message);
    }
    EXPECT_EQ(app.media.alreadyInstalled, c.installed);
  }
}

TEST_F(MediaTest, CredentialTypesOnlyGrow) {
  AddMedia("E:\\", "20.0.1.0");
  AddMedia("F:\\", "8.0.1.0");
  m.folderAnswers = {"E:\\", "E:\\", "F:\\"};
  Click(kChooseMediaFolder);
  Click(kChooseMediaFolder);
  Click(kChooseMediaFolder);
  EXPECT_EQ(Items(kCredentialType),
            (std::vector<std::string>{"Windows", "UserName", "NavUserPassword", "AccessControlService"}));
  EXPECT_EQ(app.media.majorVersion, 8);
}

TEST_F(MediaTest, CancelledOrEmptyMediaEndWithoutSource) {
  Click(kChooseMediaFolder);
  EXPECT_TRUE(m.Logged("No files found, quitting"));
  EXPECT_EQ(m.GetText(kSourceField), "On DVD: No DVD");
  EXPECT_EQ(app.media.source, "");
  m.AddFile("G:\\readme.txt");
  m.folderAnswers = {"G:\\"};
  Click(kChooseMediaFolder);
  EXPECT_EQ(m.GetText(kSourceField), "On DVD: No Dynamics NAV DVD");
  EXPECT_EQ(app.media.source, "");
  EXPECT_EQ(app.media.majorVersion, 0);
}

TEST_F(MediaTest, AnIsoIsMountedWithItsQuotesDoubledAndDismountedAtExit) {
  AddMedia("F:\\", "14.0.29530.0");
  std::vector<std::string> scripts;
  m.onProcess = [&](const ProcessCall&) {
    const std::string script = m.PsScriptText("C:\\Users\\user1\\Temp\\ferrule.ps1");
    scripts.push_back(script);
    if (script.find("& mount-diskimage") == 0)
      m.WriteFile("C:\\Users\\user1\\Temp\\psoutput.txt", "\r\nDRIVELETTER=F\r\n");
    return ProcessBehaviour{};
  };
  m.fileAnswers = {{"C:\\Images\\O'Neil.iso"}, {"C:\\Images\\BC14.iso"}};
  Click(kChooseIso);
  EXPECT_EQ(scripts[0],
            "& mount-diskimage -imagepath 'C:\\Images\\O''Neil.iso'\r\n$d = (Get-diskimage 'C:\\Images\\O''Neil.iso' "
            "| Get-Volume).DriveLetter\r\nwrite Driveletter=$d\r\n\r\n");
  EXPECT_EQ(app.media.source, "F:\\");
  EXPECT_EQ(app.env.mountedImagePath, "C:\\Images\\O''Neil.iso");
  EXPECT_EQ(app.media.majorVersion, 14);
  EXPECT_TRUE(m.Logged("Mounting ISO C:\\Images\\O''Neil.iso"));
  Click(kChooseIso);
  EXPECT_EQ(scripts[1], "& dismount-diskimage -imagepath 'C:\\Images\\O''Neil.iso'\r\n\r\n") << "the first goes first";
  EXPECT_EQ(app.env.mountedImagePath, "C:\\Images\\BC14.iso");
  ExitProgram(app);
  EXPECT_EQ(scripts.back(), "& dismount-diskimage -imagepath 'C:\\Images\\BC14.iso'\r\n\r\n");
  EXPECT_TRUE(m.Logged("Dismounting ISO C:\\Images\\BC14.iso"));
}

TEST_F(MediaTest, ACancelledImageDialogMountsNothing) {
  Click(kChooseIso);
  EXPECT_TRUE(m.calls.empty());
  EXPECT_TRUE(m.Logged("No files found, quitting"));
  EXPECT_EQ(app.env.mountedImagePath, "");
}

TEST(MediaVersion, Numbers) {
  EXPECT_EQ(VersionNumber("23.1.11877.0", 0), 23);
  EXPECT_EQ(VersionNumber("7.10.1", 1), 10);
  EXPECT_EQ(VersionNumber("No DVD", 0), 0);
  EXPECT_EQ(VersionNumber("7", 1), 0);
  EXPECT_EQ(VersionNumber("6.0b.1", 1), 0);
  EXPECT_EQ(DriveFromMountOutput("Driveletter=", "x"), "=:\\") << "no drive: the equals sign";
  EXPECT_EQ(DriveFromMountOutput("something else", "C:\\img.iso"), "C:\\img.iso");
}

}  // namespace
}  // namespace ferrule::testing
