#include <gtest/gtest.h>

#include <set>

#include "fake/app_fixture.h"
#include "shell/busy.h"
#include "shell/layout.h"

namespace ferrule::testing {
namespace {

const ControlSpec* FindSpec(const WindowSpec& layout, int id) {
  for (const ControlSpec& c : layout.controls)
    if (c.id == id) return &c;
  return nullptr;
}

LayoutInputs Inputs(OsVersion windows) {
  return LayoutInputs{windows, "C:\\Program Files (x86)", "C:\\Program Files", "domain1", "user1"};
}

TEST(Layout, WindowsVersionDecidesTheIsoButtonAndTheSourceField) {
  struct Case {
    OsVersion windows;
    bool iso;
  } cases[] = {{{6, 1, 7601}, false}, {{6, 0, 6002}, false}, {{6, 2, 9200}, true},
               {{10, 0, 19045}, true}, {{0, 0, 0}, true}};
  for (const Case& c : cases) {
    const WindowSpec layout = BuildWindowSpec(Inputs(c.windows));
    const std::string v = std::to_string(c.windows.major) + "." + std::to_string(c.windows.minor);
    EXPECT_EQ(FindSpec(layout, kChooseIso) != nullptr, c.iso) << v;
    EXPECT_EQ(FindSpec(layout, kSourceField)->width, c.iso ? 150 : 180) << v;
    EXPECT_EQ(FindSpec(layout, kChooseMediaFolder)->x, c.iso ? 170 : 200) << v;
  }
}

TEST(Layout, EveryNumberButTheGapsHasOneControl) {
  const WindowSpec layout = BuildWindowSpec(Inputs({10, 0, 0}));
  std::set<int> ids;
  for (const ControlSpec& c : layout.controls) EXPECT_TRUE(ids.insert(c.id).second) << "duplicate " << c.id;
  for (int id = 0; id <= kLastControl; ++id)
    EXPECT_EQ(ids.count(id), (id == 5 || id == 25 || id == 37) ? 0u : 1u) << id;
  EXPECT_EQ(layout.controls.front().id, kQuit) << "created in table order";
  EXPECT_EQ(layout.statusWidths, (std::vector<int>{940, 60}));
  EXPECT_EQ(layout.initialStatus, "Initialising");
  EXPECT_EQ(layout.title.rfind("Ferrule", 0), 0u);
}

TEST(Layout, CaptionsThatDependOnTheMachine) {
  const WindowSpec layout = BuildWindowSpec(Inputs({10, 0, 0}));
  EXPECT_EQ(FindSpec(layout, kAddWindowsUser)->caption, "Add Windows user DOMAIN1 \\USER1 to database");
  EXPECT_EQ(FindSpec(layout, kInstallFolderField)->caption, "C:\\Program Files (x86)\\Microsoft Dynamics NAV\\");
  EXPECT_EQ(FindSpec(layout, kInstallFolderField)->tooltip, "Install into: C:\\Program Files (x86)\\Microsoft Dynamics NAV\\");
  LayoutInputs x86less = Inputs({10, 0, 0});
  x86less.programFilesX86.clear();
  EXPECT_EQ(FindSpec(BuildWindowSpec(x86less), kInstallFolderField)->caption,
            "C:\\Program Files\\Microsoft Dynamics NAV\\");
}

class BusyTest : public AppTest {};

TEST_F(BusyTest, EndBusyGivesEverythingBackButTheRoleTailoredClientWithoutDevelopmentEnvironment) {
  Start();
  BeginBusy(app);
  for (auto& [id, c] : m.controls) EXPECT_FALSE(c.enabled) << id;
  EndBusy(app);
  for (auto& [id, c] : m.controls) EXPECT_EQ(c.enabled, id != kCopyRtc) << id;
  EXPECT_TRUE(m.IsEnabled(kSqlLogin)) << "end busy also enables the login fields";
  app.media.hasDevelopmentEnvironment = true;
  EndBusy(app);
  EXPECT_TRUE(m.IsEnabled(kCopyRtc));
}

TEST_F(BusyTest, NumbersWithoutAControlDoNothing) {
  Start();
  DisableControl(app, 25, false);
  DisableControl(app, 37, true);
  EXPECT_FALSE(m.Exists(25));
  EXPECT_FALSE(m.Exists(37));
}

}  // namespace
}  // namespace ferrule::testing
