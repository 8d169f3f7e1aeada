#include <gtest/gtest.h>

#include "fake/app_fixture.h"
#include "shell/layout.h"

namespace ferrule::testing {
namespace {

class LoopTest : public AppTest {
 protected:
  void SetUp() override { Start(); }
  void WithMedia(int major) {
    app.media.source = "D:\\";
    app.sql.instances = {"MSSQLSERVER"};
    app.media.majorVersion = major;
  }
  std::string Enabled(std::initializer_list<int> ids) {
    std::string out;
    for (int id : ids) out += m.IsEnabled(id) ? "1" : "0";
    return out;
  }
};

TEST_F(LoopTest, RefreshEnablesTheDeploymentCommandsByMajorVersion) {
  // 38 XP, 40 classic, 41 role tailored, 43 middle tier
  struct Case {
    int major;
    std::string enabled;
  } cases[] = {{6, "1111"}, {7, "0011"}, {14, "0011"}, {15, "0001"}, {0, "1100"}};
  for (const Case& c : cases) {
    WithMedia(c.major);
    Click(kDbInDefaultDir);  // a control without handler of its own still refreshes
    EXPECT_EQ(Enabled({kInstallXp, kCopyClassicClient, kCopyRtc, kCopyMiddleTier}), c.enabled) << c.major;
  }
}

TEST_F(LoopTest, WithoutMediaOrServerTheDatabaseAndDeploymentCommandsStayOff) {
  app.sql.instances = {"MSSQLSERVER"};
  app.media.majorVersion = 7;
  Click(kDbInDefaultDir);
  EXPECT_EQ(Enabled({kInstallCronus, kInstallXp, kCopyClassicClient, kCopyRtc, kCopyMiddleTier}), "00000");
  EXPECT_TRUE(m.IsEnabled(kRestoreDatabase));
  EXPECT_FALSE(m.IsEnabled(kInstallFromDvd)) << "no setup configuration";
  EXPECT_FALSE(m.IsEnabled(kStartStopService)) << "no service selected";
  EXPECT_FALSE(m.IsEnabled(kDeleteDatabase)) << "no database selected";
  EXPECT_EQ(m.status[0], "Ready...");
}

TEST_F(LoopTest, SqlAuthenticationWithoutPasswordKeepsTheCommandsOff) {
  WithMedia(7);
  m.SetChecked(kSqlAuth, true);
  m.controls.at(kSqlPassword).text = "   ";
  Click(kDbInDefaultDir);
  EXPECT_FALSE(m.IsEnabled(kCopyMiddleTier));
}

TEST_F(LoopTest, AnEmptiedPasswordIsReportedOnceAtTheNextControlEvent) {
  m.SetChecked(kSqlAuth, true);
  Click(kSqlAuth);
  const std::size_t before = m.LogMessages().size();
  m.controls.at(kSqlPassword).text = " ";
  Click(kSqlPassword);
  Click(kDbInDefaultDir);
  // The refresh's server instance lookup logs lines of its own in between.
  const auto passwordLines = [&] {
    std::vector<std::string> lines;
    for (const std::string& line : m.LogMessages())
      if (line.find("password") != std::string::npos) lines.push_back(line);
    return lines;
  };
  ASSERT_EQ(passwordLines().size(), 2u);
  EXPECT_EQ(passwordLines()[0], "Empty password not allowed.");
  EXPECT_EQ(passwordLines()[1], "Please change the password using SQL Server Management Studio");
  m.controls.at(kSqlPassword).text = "secret";
  Click(kSqlPassword);
  m.controls.at(kSqlPassword).text = "";
  Click(kSqlPassword);
  EXPECT_EQ(passwordLines().size(), 4u) << "reported again after a password was entered";
}

TEST_F(LoopTest, AuthenticationOptionsSwitchTheLoginFields) {
  Click(kSqlAuth);
  EXPECT_TRUE(m.IsEnabled(kSqlLogin));
  EXPECT_TRUE(m.IsEnabled(kSqlPassword));
  Click(kWindowsAuth);
  EXPECT_FALSE(m.IsEnabled(kSqlLogin));
  EXPECT_FALSE(m.IsEnabled(kSqlPassword));
}

TEST_F(LoopTest, ShortcutFolderFollowsIdCredentialTypeAndAllUsersOption) {
  m.controls.at(kInstallationId).text = "MYDB";
  m.SelectItem(kCredentialType, 1);
  Click(kShortcutAllUsers);
  EXPECT_TRUE(m.Logged("Shortcuts will be installed in C:\\Users\\user1\\Desktop\\Microsoft Dynamics NAV\\MYDB_UN\\"));
  m.SetChecked(kShortcutAllUsers, true);
  m.commonDesktop = "C:\\Users\\Public\\Desktop\\ ";
  Click(kShortcutAllUsers);
  EXPECT_TRUE(m.Logged("Shortcuts will be installed in C:\\Users\\Public\\Desktop\\-Microsoft Dynamics NAV\\MYDB_UN\\"));
  EXPECT_EQ(app.loop.credentialSuffix, "_UN");
}

TEST_F(LoopTest, EmptiedIdFieldIsFilledAgain) {
  m.controls.at(kInstallationId).text = "";
  Click(kInstallationId);
  EXPECT_EQ(m.GetText(kInstallationId), "261215093005");
  app.media.source = "D:\\";
  app.media.productText = "11.0.19394.0";
  m.controls.at(kInstallationId).text = "";
  Click(kInstallationId);
  EXPECT_EQ(m.GetText(kInstallationId), "11_0_19394_0_261215093005");
  EXPECT_EQ(app.env.installationId, "11_0_19394_0_261215093005");
}

TEST_F(LoopTest, IdFieldEnablesRestoreAndCronusWhenAServerRuns) {
  app.sql.instances = {"MSSQLSERVER"};
  app.media.source = "D:\\";
  m.Enable(kRestoreDatabase, false);
  Click(kInstallationId);
  EXPECT_TRUE(m.IsEnabled(kRestoreDatabase));
  EXPECT_TRUE(m.IsEnabled(kInstallCronus));
}

TEST_F(LoopTest, ChoosingTheDestinationIsBusyAndTakesTheFolder) {
  std::vector<int> enabledDuringDialog;
  m.onFolderDialog = [&] {
    for (auto& [id, c] : m.controls)
      if (c.enabled) enabledDuringDialog.push_back(id);
  };
  m.folderAnswers = {"E:\\NAV"};
  const std::string tooltip = m.controls.at(kInstallFolderField).tooltip;
  Click(kChooseDestination);
  EXPECT_EQ(m.folderDialogTitles, (std::vector<std::string>{"Select installation destination"}));
  EXPECT_TRUE(enabledDuringDialog.empty());
  EXPECT_EQ(m.GetText(kInstallFolderField), "E:\\NAV");
  EXPECT_EQ(m.controls.at(kInstallFolderField).tooltip, tooltip);
  EXPECT_TRUE(m.IsEnabled(kQuit));
  EXPECT_FALSE(m.IsEnabled(kCopyRtc));
  EXPECT_NE(m.controls.at(kDbInDefaultDir).tooltip.find("installed in E:\\NAV\\261215093005. Make sure"),
            std::string::npos);
  Click(kChooseDestination);  // cancelled: unchanged
  EXPECT_EQ(m.GetText(kInstallFolderField), "E:\\NAV");
}

TEST_F(LoopTest, OtherMessagesNeitherRefreshNorChangeTheCurrentControl) {
  Click(kDbInDefaultDir);
  const std::size_t statusWrites = m.statusHistory[0].size();
  HandleEvent(app, UiEvent{UiEvent::Other, 0});
  EXPECT_EQ(app.loop.currentControl, kDbInDefaultDir);
  EXPECT_EQ(m.statusHistory[0].size(), statusWrites);
  HandleEvent(app, UiEvent{UiEvent::WindowNotification, 0});
  EXPECT_EQ(app.loop.currentControl, 0);
}

}  // namespace
}  // namespace ferrule::testing
