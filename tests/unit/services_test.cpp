#include <gtest/gtest.h>

#include <functional>

#include "fake/app_fixture.h"
#include "services/inventory.h"
#include "product/instances.h"
#include "shell/servicestab.h"
#include "sysaccess/services.h"
#include "shell/layout.h"

namespace ferrule::testing {
namespace {

class ServicesTest : public AppTest {
 protected:
  void AddService(const std::string& name, int state, const std::string& display, const std::string& image,
                  const std::string& start = "2") {
    const std::string key = "SYSTEM\\CurrentControlSet\\Services\\" + name;
    if (!start.empty()) m.SetRegString(key, "Start", start);
    m.SetRegString(key, "DisplayName", display);
    m.SetRegString(key, "ImagePath", image);
    m.AddService(name, state);
  }
};

TEST_F(ServicesTest, ListShowsSortedRowsAndMarksTheProductServers) {
  Start();
  const std::string nav = "\"C:\\Program Files\\Microsoft Dynamics NAV\\140\\Service\\Microsoft.Dynamics.Nav.Server.exe\"";
  AddService("MicrosoftDynamicsNAVServer$BC140", kServiceRunning, "Renamed by hand", nav + " $BC140");
  AddService("Spooler", kServiceRunning, "Print Spooler", "C:\\windows\\system32\\spoolsv.exe");
  AddService("Disabled", kServiceRunning, "A disabled one", "x.exe", "4");
  AddService("Indirect", kServiceStopped, "@%SystemRoot%\\system32\\x.dll,-100", "x.exe");
  AddService("NoName", kServicePaused, "", "n.exe");
  AddService("Odd", 9, "Odd state", "o.exe");
  AddService("NoStart", kServiceStopped, "Has no start value", "ns.exe", "");
  const std::string key = "SYSTEM\\CurrentControlSet\\Services\\Spooler";
  RegValue deps{kRegMultiSz, {}};
  for (const char* item : {"RPCSS", "http"}) {
    RegValue s = RegString(item);
    deps.data.insert(deps.data.end(), s.data.begin(), s.data.end());
  }
  deps.data.insert(deps.data.end(), {0, 0});
  m.SetRegValue(key, "DependOnService", deps);

  ListServices(app);
  std::vector<ServiceRow> servers;
  const std::vector<ServiceRow> rows = ReadServiceRows(app).value();
  for (const ServiceRow& row : rows)
    if (IsProductServer(row)) servers.push_back(row);
  ASSERT_EQ(m.RowCount(kServiceList), 4);
  EXPECT_EQ(m.controls.at(kServiceList).rows[0], (std::vector<std::string>{"NoName", "paused", "NoName", "n.exe"}));
  EXPECT_EQ(m.controls.at(kServiceList).rows[1],
            (std::vector<std::string>{"NoStart", "stopped", "NoStart", ""}))
      << "no Start value: no image path nor display name read";
  EXPECT_EQ(m.controls.at(kServiceList).rows[2][0], "Print Spooler");
  EXPECT_EQ(m.controls.at(kServiceList).rows[3],
            (std::vector<std::string>{"Renamed by hand", "running", "MicrosoftDynamicsNAVServer$BC140", nav + " "}));
  EXPECT_EQ(m.controls.at(kServiceList).rowColours[3], kProductServerColour);
  EXPECT_EQ(m.controls.at(kServiceList).rowColours[2], kDefaultRowColour);
  ASSERT_EQ(servers.size(), 1u);
  EXPECT_EQ(ServiceRowText(servers[0]), "Renamed by hand\nrunning\nMicrosoftDynamicsNAVServer$BC140\n" + nav + " \n\n");
  bool listed = false;
  EXPECT_EQ(ServiceRowText(ReadServiceRow(app, "Spooler", kServiceRunning, &listed)),
            "Print Spooler\nrunning\nSpooler\nC:\\windows\\system32\\spoolsv.exe\nRPCSS\nhttp\n")
      << "six line-feed fields";
  EXPECT_TRUE(m.IsEnabled(kRefreshServices));
}

TEST_F(ServicesTest, WithoutManagerAccessTheListKeepsItsContent) {
  Start();
  AddService("Spooler", kServiceRunning, "Print Spooler", "spoolsv.exe");
  ListServices(app);
  m.serviceManagerOpens = false;
  EXPECT_FALSE(ReadServiceRows(app));
  ListServices(app);
  EXPECT_EQ(m.RowCount(kServiceList), 1);
}

TEST_F(ServicesTest, SelectionLabelsStartStopAndOffersRemovalOfProductServers) {
  Start();
  AddService("A", kServiceStopped, "Running man", "a.exe");
  AddService("B", kServiceStartPending, "Bee", "b.exe");
  AddService("MicrosoftDynamicsNAVServer$X", kServiceStopped, "NAV X",
             "C:\\NAV\\Microsoft.Dynamics.Nav.Server.exe $X");
  Click(kTabs);
  ASSERT_EQ(m.RowCount(kServiceList), 3);
  struct Case {
    int row;
    std::string caption;
    bool deinstall;
  } cases[] = {{0, "Start service", false}, {1, "Start service", true}, {2, "Start service", false}};
  for (const Case& c : cases) {
    m.SelectRow(kServiceList, c.row);
    Click(kServiceList);
    EXPECT_EQ(m.GetText(kStartStopService), c.caption) << c.row;
    EXPECT_TRUE(m.IsEnabled(kStartStopService));
    EXPECT_EQ(m.IsEnabled(kDeinstallService), c.deinstall) << c.row;
  }
  ASSERT_TRUE(app.services.selectedRow);
  EXPECT_EQ(ServiceRowText(*app.services.selectedRow), "Running man\nstopped\nA\na.exe\n\n")
      << "a stopped service whose name holds \"running\" is started, not stopped";
  EXPECT_EQ(app.services.selectedIndex, 2);
  m.SelectRow(kServiceList, -1);
  Click(kDbInDefaultDir);
  EXPECT_FALSE(m.IsEnabled(kStartStopService));
}

TEST_F(ServicesTest, StartStopAndDeinstallActOnlyOnTheRowSelectedNow) {
  Start();
  AddService("SQLSERVERAGENT", kServiceStopped, "SQL Server Agent (MSSQLSERVER)", "SQLAGENT.EXE");
  AddService("MicrosoftDynamicsNAVServer$X", kServiceStopped, "NAV X",
             "C:\\NAV\\Microsoft.Dynamics.Nav.Server.exe $X");
  struct Case {
    const char* what;
    std::function<void()> loseSelection;
  } cases[] = {
      {"a change of tab reads the list again", [&] { Click(kTabs); }},
      {"Refresh servicelist reads the list again", [&] { Click(kRefreshServices); }},
      {"the selection is taken away", [&] {
         m.SelectRow(kServiceList, -1);
         Click(kServiceList);
       }},
      {"the list is read again by another command", [&] { ListServices(app); }},
  };
  for (const Case& c : cases) {
    for (int row : {0, 1}) {
      SCOPED_TRACE(std::string(c.what) + ", row " + std::to_string(row));
      Click(kTabs);
      m.SelectRow(kServiceList, row);
      Click(kServiceList);
      ASSERT_TRUE(m.IsEnabled(kStartStopService));
      c.loseSelection();
      EXPECT_EQ(m.SelectedRow(kServiceList), -1);
      EXPECT_FALSE(m.IsEnabled(kStartStopService));
      EXPECT_FALSE(m.IsEnabled(kDeinstallService));
      EXPECT_FALSE(app.services.selectedRow);
      // A click that reaches the handlers all the same changes nothing.
      Click(kStartStopService);
      Click(kDeinstallService);
      EXPECT_TRUE(m.messages.empty());
      for (const auto& service : m.services) EXPECT_EQ(service.state, kServiceStopped) << service.name;
    }
  }
}

TEST_F(ServicesTest, RequestsAndStateChecks) {
  m.AddService("S", kServiceStopped);
  EXPECT_TRUE(IsServiceStopped(app, "S"));
  EXPECT_TRUE(RequestServiceStart(app, "S"));
  EXPECT_TRUE(IsServiceRunning(app, "S"));
  EXPECT_TRUE(RequestServiceStop(app, "S"));
  EXPECT_FALSE(IsServiceRunning(app, "missing"));
  EXPECT_FALSE(IsServiceStopped(app, "missing"));
  EXPECT_FALSE(RequestServiceStart(app, "missing"));
}

class InstanceNameTest : public AppTest {
 protected:
  void SetUp() override { Start(); }
  std::string Make(const std::string& id, const std::string& credentialType) {
    return MakeInstanceName(app, id, credentialType, Answer::Ask);
  }
};

TEST_F(InstanceNameTest, CharactersOutsideTheSetBecomeUnderscores) {
  EXPECT_EQ(Make("Demo 2018/CU1", "NavUserPassword"), "Demo_2018_CU1_UP");
  EXPECT_EQ(Make("D\xC3\xA9mo'; drop$(x)", ""), "D_mo___drop__x_");
  EXPECT_TRUE(m.messages.empty());
}

TEST_F(InstanceNameTest, LongNamesAreOfferedShortened) {
  const std::string id = "abcdefghijklmnopqrstuvwxyz0123";  // 30
  m.messageAnswers = {MsgAnswer::Yes, MsgAnswer::No, MsgAnswer::Cancel};
  EXPECT_EQ(Make(id, "UserName"), "abcdefghijklmnopqrstuvwxyz0_UN");
  EXPECT_EQ(Make(id, "UserName"), id + "_UN");
  EXPECT_EQ(Make(id, "UserName"), "");
  ASSERT_EQ(m.messages.size(), 3u);
  EXPECT_EQ(m.messages[0].caption, "Name to long");
  EXPECT_EQ(m.messages[0].buttons, MsgButtons::YesNoCancel);
  EXPECT_EQ(m.messages[0].icon, MsgIcon::Warning);
  EXPECT_EQ(m.messages[0].text,
            "The name of the service " + id + "_UN is 33 characters long. The maximum length is 30. Do you want the "
            "name to be shortened to ABCDEFGHIJKLMNOPQRSTUVWXYZ0_UN? If you choose not to, there are no guaranties "
            "everything will work. If you choose cancel, the operation will be aborted.");
}

}  // namespace
}  // namespace ferrule::testing
