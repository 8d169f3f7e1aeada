// The commands and steps that build, join, make and compare paths, on shares
// (a Desktop redirected to one, media and an installation folder on one), on
// media deeper than the ordinary path length, and with names that end in a
// dot or a blank.
#include <gtest/gtest.h>

#include "common/path.h"
#include "common/text.h"
#include "fake/app_fixture.h"
#include "runner/plan.h"
#include "services/removal.h"
#include "shell/layout.h"
#include "sysaccess/folders.h"

namespace ferrule::testing {
namespace {

const std::string kDesktop = "\\\\fs\\users\\me\\Desktop";
const std::string kMedia = "\\\\fs\\media\\NAV2013 R2\\";
const std::string kRtc = "RoleTailoredClient\\program files\\Microsoft Dynamics NAV\\71\\RoleTailored Client\\";
const std::string kApps = "\\\\fs\\apps\\NAV";

// A machine whose user's Desktop is on the share \\fs\users, with the shares
// \\fs\media and \\fs\apps; every script the program hands the script host is kept.
class SharePathTest : public AppTest {
 protected:
  void SetUp() override {
    m.desktop = kDesktop;
    m.AddFolder(kDesktop);
    m.AddFolder("\\\\fs\\media");
    m.AddFolder(kApps);
    m.SetEnv("programdata", "C:\\ProgramData");
    m.AddFolder("C:\\ProgramData");
    Start();
    m.onProcess = [this](const ProcessCall& call) {
      if (!call.captured)
        scripts.push_back(m.FileText("C:\\ProgramData\\createshortcut.vbs") + m.FileText("C:\\ProgramData\\copyfile.vbs"));
      return ProcessBehaviour{};
    };
    m.logLines.clear();
  }

  // NAV 2013 R2 media below root: the client's folder at clientFolder, the
  // development environment (whose version the media are known by) at finsql.
  void AddMedia(const std::string& clientFolder, const std::string& finsql) {
    m.AddFile(clientFolder + "Microsoft.Dynamics.Framework.UI.Winforms.dll");
    m.AddFile(clientFolder + "ClientUserSettings.config", "<configuration>\r\n</configuration>\r\n");
    m.AddFile(finsql, "MZ", MakeVersionBlock({{"FileVersion", "7.1.35473.0"}, {"ProductVersion", "7.1.35473.0"}}));
    m.AddFile(kMedia + "installers\\W1\\RTC\\setup.msi");
    m.AddFile(kMedia + "setup.exe");
  }
  void ChooseMedia() {
    m.folderAnswers = {WithoutTrailingBackslashes(kMedia)};
    Click(kChooseMediaFolder);
  }

  std::vector<std::string> scripts;
};

TEST_F(SharePathTest, MediaDeeperThanAnOrdinaryPathAreReadAndTheClientGoesToTheShares) {
  // The development environment lies deeper than MAX_PATH: the index holds
  // it, and its version names the media.
  const std::string deep = kMedia + "Extras\\" + std::string(130, 'd') + "\\" + std::string(130, 'e') + "\\finsql.exe";
  ASSERT_GT(deep.size(), 260u);
  AddMedia(kMedia + kRtc, deep);
  ChooseMedia();
  EXPECT_NE(app.media.index.find(deep + "|"), std::string::npos);
  for (const char* line : {"finSQL.exe found on DVD", "Global NAV version: 7", "NAV subversion: 1", "Language(s): W1|"})
    EXPECT_TRUE(m.Logged(line)) << line;
  EXPECT_EQ(app.media.source, kMedia);

  m.folderAnswers = {kApps};
  Click(kChooseDestination);
  m.controls.at(kInstallationId).text = "Demo";
  const std::string client = kApps + "\\Demo\\RoleTailored Client\\";
  m.AddFile(client + "Microsoft.Dynamics.Nav.Client.exe");
  scripts.clear();
  Click(kCopyRtc);

  EXPECT_TRUE(m.Logged("Copying Role Tailored Client from " + kMedia + kRtc + " to " + kApps + "\\Demo\\"));
  ASSERT_GE(scripts.size(), 2u);
  EXPECT_NE(scripts[0].find("NameSpace(\"" + kApps + "\\Demo\\\")"), std::string::npos) << scripts[0];
  EXPECT_NE(scripts[0].find("CopyHere \"" + kMedia + kRtc + "\",16"), std::string::npos) << scripts[0];
  const std::string shortcuts = kDesktop + "\\Microsoft Dynamics NAV\\Demo\\";
  EXPECT_TRUE(m.FolderExists(shortcuts));
  const std::string& link = scripts[scripts.size() - 2];
  EXPECT_NE(link.find("sLinkFile=\"" + shortcuts + "Microsoft Dynamics NAV 2013 R2 .lnk\""), std::string::npos) << link;
  EXPECT_NE(link.find("olink.Targetpath=\"" + client + "Microsoft.Dynamics.Nav.Client.exe\""), std::string::npos)
      << link;
  EXPECT_TRUE(m.FolderExists(kApps + "\\Demo"));
  EXPECT_EQ(m.LastResult().second, LogTone::Good) << m.LastResult().first;
}

TEST_F(SharePathTest, AClientFolderTooDeepForTheScriptHostIsRefusedByName) {
  const std::string deepClient = kMedia + std::string(120, 'c') + "\\" + std::string(100, 'd') + "\\" + kRtc;
  AddMedia(deepClient, deepClient + "finsql.exe");
  ChooseMedia();
  ASSERT_TRUE(m.Logged("finSQL.exe found on DVD"));
  m.folderAnswers = {kApps};
  Click(kChooseDestination);
  m.controls.at(kInstallationId).text = "Demo";
  scripts.clear();
  Click(kCopyRtc);
  const std::string length = std::to_string(PathLength(deepClient));
  EXPECT_TRUE(m.Logged("The copy's source " + deepClient + " is " + length +
                       " characters long, longer than the 259 the script host takes and is refused"));
  for (const std::string& script : scripts)
    EXPECT_EQ(script.find(deepClient), std::string::npos) << "no script names the deep folder";
  EXPECT_EQ(m.LastResult().second, LogTone::Bad) << m.LastResult().first;
}

TEST_F(SharePathTest, AnIdThatEndsInADotOrABlankIsRefusedBeforeAnythingIsMade) {
  AddMedia(kMedia + kRtc, kMedia + kRtc + "finsql.exe");
  ChooseMedia();
  m.folderAnswers = {kApps};
  Click(kChooseDestination);
  for (const std::string id : {"Demo ", "Demo."}) {
    SCOPED_TRACE("\"" + id + "\"");
    m.controls.at(kInstallationId).text = id;
    scripts.clear();
    Click(kCopyRtc);
    EXPECT_TRUE(m.Logged("The shortcut folder " + kDesktop + "\\Microsoft Dynamics NAV\\" + id +
                         "\\ holds a name that ends in a dot or a blank, which Windows drops in some places and keeps "
                         "in others and is refused: \"" + id + "\""));
    EXPECT_TRUE(scripts.empty());
    EXPECT_FALSE(m.FolderExists(kApps + "\\Demo"));
    EXPECT_EQ(m.LastResult().second, LogTone::Bad);
  }
}

TEST_F(SharePathTest, FoldersAreMadeBelowTheirRootOnlyAndNeverWithAnUnkeptName) {
  struct Case {
    std::string folder;
    bool made;
    std::string logged;  // "" when nothing is
  };
  const Case cases[] = {
      {kApps + "\\a\\b\\", true, ""},
      {"\\\\fs\\apps\\\\c\\", true, ""},
      {"\\\\fs\\nothere\\x", false, "Creation of \\\\fs\\nothere\\x\\ failed"},
      {"\\\\fs\\x", false, "Creation of \\\\fs\\x\\ failed"},
      {"NAV\\x", false, "Creation of NAV\\x\\ failed"},
      {kApps + "\\v1.\\x", false,
       "The folder " + kApps + "\\v1.\\x\\ holds a name that ends in a dot or a blank, which Windows drops in some "
       "places and keeps in others and is refused: \"v1.\""},
  };
  for (const Case& c : cases) {
    m.logLines.clear();
    EXPECT_EQ(CreateFolderPath(app, c.folder), c.made) << c.folder;
    EXPECT_EQ(m.FolderExists(WithoutTrailingBackslashes(c.folder)), c.made) << c.folder;
    EXPECT_EQ(m.LogMessages(), c.logged.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.logged})
        << c.folder;
  }
  EXPECT_FALSE(m.FolderExists("NAV"));
}

TEST_F(SharePathTest, ShortcutsAndCopiesLongerThanTheScriptHostTakesAreRefusedByName) {
  const std::string deep = kApps + "\\" + std::string(130, 'x') + "\\" + std::string(130, 'y');
  CreateShortcut(app, "C:\\NAV\\client.exe", deep + "\\Client", "", "", "C:\\NAV");
  CopyFolder(app, "\\\\?\\C:\\NAV\\Client", kApps + "\\Demo\\");
  EXPECT_TRUE(scripts.empty());
  EXPECT_EQ(m.LogMessages(),
            (std::vector<std::string>{
                "The shortcut " + deep + "\\Client.lnk is " + std::to_string(PathLength(deep + "\\Client.lnk")) +
                    " characters long, longer than the 259 the script host takes and is refused",
                "Creation of shortcut " + deep + "\\Client failed",
                "Starting copy from \\\\?\\C:\\NAV\\Client to " + kApps + "\\Demo\\",
                "The copy's source \\\\?\\C:\\NAV\\Client is in the \\\\?\\ form, which the script host does not take "
                "and is refused",
                "copying failed"}));
  EXPECT_FALSE(m.FolderExists(deep)) << "nothing is made for a shortcut that cannot be";
}

// The removal compares folders as Windows resolves them: a doubled
// backslash names the same protected folder, a share's root is a root.
TEST_F(SharePathTest, RemovalGuardsTheSharedDesktopAndShareRoots) {
  struct Case {
    std::string folder;
    std::string refusal;  // "" when the folder may go
  };
  const Case cases[] = {
      {kApps + "\\Demo\\", ""},
      {"\\\\fs\\users\\me\\Desktop\\Microsoft Dynamics NAV\\Demo", ""},
      {"\\\\fs\\users\\me\\", "a folder of the machine or of its shortcuts"},
      {"\\\\fs\\users\\\\me", "a folder of the machine or of its shortcuts"},
      {"\\\\FS\\Users\\Me\\Desktop\\Microsoft Dynamics NAV\\", "a folder of the machine or of its shortcuts"},
      {"C:\\Users\\\\user1\\", "a folder of the machine or of its shortcuts"},
      {"\\\\fs\\apps\\", "a drive root"},
      {"\\\\fs", "not a full path"},
      {"\\\\?\\UNC\\fs\\apps", "a drive root"},
  };
  for (const Case& c : cases) {
    m.logLines.clear();
    EXPECT_EQ(IsRemovableFolder(app, c.folder), c.refusal.empty()) << c.folder;
    if (!c.refusal.empty()) EXPECT_TRUE(m.Logged("Not deleted: " + c.folder + " is " + c.refusal)) << c.folder;
  }
}

// A plan names its paths as the window's dialogs give them.
TEST(PlanPaths, FullOrdinaryPathsWhoseNamesAreKeptAsTyped) {
  const std::string wanted = "a full path (C:\\... or \\\\server\\share\\...)";
  struct Case {
    const char* parameter;
    const char* value;
    std::string problem;
  };
  const Case cases[] = {
      {"install-to", "\\\\fs\\apps\\NAV", ""},
      {"media", "\\\\fs\\media\\BC14\\", ""},
      {"install-to", "C:\\NAV", ""},
      {"install-to", "\\\\fs", wanted},
      {"install-to", "\\\\fs\\", wanted},
      {"install-to", "C:NAV", wanted},
      {"install-to", "C:/NAV", wanted},
      {"install-to", "\\NAV", wanted},
      {"media", "\\\\?\\C:\\Media\\BC14", wanted},
      {"media", "\\\\?\\UNC\\fs\\media\\BC14", wanted},
      {"install-to", "C:\\NAV.", "names that end in neither a dot nor a blank, which Windows drops: \"NAV.\""},
      {"media", "\\\\fs\\media\\BC14 \\x", "names that end in neither a dot nor a blank, which Windows drops: \"BC14 \""},
      {"file", "\\\\fs\\backups\\db.bak", ""},
      {"file", "\\\\fs\\backups\\db.bak.", "names that end in neither a dot nor a blank, which Windows drops: \"db.bak.\""},
      {"app", "\\\\fs", wanted},
  };
  for (const Case& c : cases) EXPECT_EQ(ValueProblem(c.parameter, c.value), c.problem) << c.parameter << "=" << c.value;
}

}  // namespace
}  // namespace ferrule::testing
