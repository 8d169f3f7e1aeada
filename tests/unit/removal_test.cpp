#include <gtest/gtest.h>

#include <algorithm>

#include "common/text.h"

#include "database/deletion.h"
#include "fake/app_fixture.h"
#include "product/instances.h"
#include "fake/sqlcmd_output.h"
#include "services/checks.h"
#include "services/inventory.h"
#include "services/removal.h"
#include "shell/layout.h"

namespace ferrule::testing {
namespace {

const std::string kUserShortcuts = "C:\\Users\\user1\\Desktop\\Microsoft Dynamics NAV\\";
const std::string kCommonShortcuts = "C:\\Users\\Public\\Desktop\\-Microsoft Dynamics NAV\\";

class RemovalTest : public AppTest {
 protected:
  void SetUp() override { Start(); }

  // An instance as "Copy MiddleTier" leaves it: service, files, shortcuts.
  void AddInstance(const std::string& name, const std::string& serverFolder = "", int state = kServiceRunning,
                   bool dollar = true) {
    const std::string folder = serverFolder.empty() ? "C:\\NAV\\" + name + "\\Service\\" : serverFolder;
    const std::string service = "MicrosoftDynamicsNAVServer$" + name;
    const std::string key = "SYSTEM\\CurrentControlSet\\Services\\" + service;
    m.SetRegString(key, "Start", "2");
    m.SetRegString(key, "DisplayName", "Microsoft Dynamics 365 Business Central Server [$" + name + "]");
    m.SetRegString(key, "ImagePath", "\"" + folder + "Microsoft.Dynamics.Nav.Server.exe\"" + (dollar ? " $" + name : ""));
    m.AddService(service, state);
    m.AddFile(folder + "Microsoft.Dynamics.Nav.Server.exe");
    m.AddFile(folder + "Add-ins\\x.dll");
    m.AddFile(kUserShortcuts + name + "\\WebService webpage .lnk");
    m.AddFile(kCommonShortcuts + name + "\\Microsoft Dynamics NAV Administration Shell.lnk");
  }

  bool HasService(const std::string& name) { return m.FindService(name) != nullptr; }

  // The Databases tab shows the database selected on a server that answers,
  // and lists no database once it is dropped; each drop is noted in order.
  void SelectDatabaseToDelete(const std::string& database, std::vector<std::string>* order) {
    app.sql.instances = {"MSSQLSERVER"};
    app.sql.defaultInstanceName = "MSSQLSERVER";
    m.control(kSqlInstance).items = {"MSSQLSERVER"};
    m.control(kSqlInstance).selected = 0;
    m.InsertRow(kDatabaseList, 0, {database}, kDefaultRowColour);
    m.SelectRow(kDatabaseList, 0);
    m.onProcess = [this, database, order](const ProcessCall& call) {
      if (call.commandLine.find("-Q \"select @@ServiceName\"") != std::string::npos)
        return ProcessBehaviour{true, SqlTableOutput({{"", 128}}, {{"MSSQLSERVER"}})};
      if (call.commandLine.find("-Q \"select d.state_desc") != std::string::npos)
        return ProcessBehaviour{true, SqlTableOutput({{"state_desc", 60}, {"recovery_model_desc", 60},
                                                      {"type_desc", 60}, {"physical_name", 260}},
                                                     {})};
      if (call.captured && m.FileText("C:\\Users\\user1\\Temp\\SQLInput.txt").find("DROP DATABASE [" + database + "]") !=
                               std::string::npos)
        order->push_back("drop");
      return ProcessBehaviour{};
    };
  }
  std::vector<std::string> ServiceDeletions() {
    std::vector<std::string> deletions;
    for (const std::string& request : m.serviceRequests)
      if (request.rfind("delete ", 0) == 0) deletions.push_back(request);
    return deletions;
  }
};

TEST_F(RemovalTest, RemovesExactlyTheNamedInstanceWithEverythingDeployedForIt) {
  AddInstance("X");
  AddInstance("X2");
  AddInstance("AX");
  m.readOnlyFiles.insert("c:\\nav\\x\\service\\add-ins\\x.dll");

  RemoveServerInstance(app, SqlTargetOf(app), "X");
  EXPECT_FALSE(HasService("MicrosoftDynamicsNAVServer$X"));
  EXPECT_TRUE(HasService("MicrosoftDynamicsNAVServer$X2"));
  EXPECT_TRUE(HasService("MicrosoftDynamicsNAVServer$AX"));
  EXPECT_FALSE(m.FolderExists("C:\\NAV\\X")) << "the program folder with its read-only file";
  EXPECT_TRUE(m.FolderExists("C:\\NAV"));
  EXPECT_TRUE(m.HasFile("C:\\NAV\\X2\\Service\\Microsoft.Dynamics.Nav.Server.exe"));
  EXPECT_FALSE(m.FolderExists(kUserShortcuts + "X"));
  EXPECT_FALSE(m.FolderExists(kCommonShortcuts + "X"));
  EXPECT_TRUE(m.FolderExists(kUserShortcuts + "X2"));
  EXPECT_TRUE(m.FolderExists(kCommonShortcuts + "AX"));

  const std::vector<std::string> expected{
      "Deleting service: X",
      "Service location: C:\\NAV\\X\\Service\\",
      "Service name: X",
      "Service directory: C:\\NAV\\X\\Service\\",
      "Deleting webclient",
      "Could not find APPCMD.exe",
      "no app X found",
      "Deleting programfiles: C:\\NAV\\X\\",
      "Deleting shortcuts: " + kUserShortcuts + "X",
      "Deleting shortcuts: " + kCommonShortcuts + "X"};
  const std::vector<std::string> log = m.LogMessages();
  ASSERT_GE(log.size(), expected.size());
  EXPECT_EQ(std::vector<std::string>(log.end() - expected.size(), log.end()), expected);
  EXPECT_EQ(m.serviceRequests, (std::vector<std::string>{"stop MicrosoftDynamicsNAVServer$X",
                                                         "stop MicrosoftDynamicsNAVServer$X",
                                                         "delete MicrosoftDynamicsNAVServer$X"}));
}

TEST_F(RemovalTest, KeepsWhatIsNoProductServiceOrMatchesNothing) {
  AddInstance("X", "", kServiceRunning, false);
  RemoveServerInstance(app, SqlTargetOf(app), "X");
  EXPECT_TRUE(m.Logged("Not a Dynamics NAV Service (probably). Not deleted"));
  EXPECT_TRUE(HasService("MicrosoftDynamicsNAVServer$X"));
  EXPECT_TRUE(m.FolderExists("C:\\NAV\\X"));
  EXPECT_TRUE(m.serviceRequests.empty());

  const std::size_t before = m.LogMessages().size();
  RemoveServerInstance(app, SqlTargetOf(app), "Y");
  EXPECT_TRUE(m.Logged("Deleting service: Y"));
  EXPECT_FALSE(m.Logged("Service directory: ")) << "nothing past the service lookup";
  EXPECT_GT(m.LogMessages().size(), before);
}

TEST_F(RemovalTest, FolderGuardRefusesRootsAndMachineFoldersAndGoesOn) {
  struct Case {
    std::string folder;
    bool removable;
  };
  const Case cases[] = {
      {"C:\\NAV\\X\\", true},
      {kUserShortcuts + "X", true},
      {"\\\\srv\\share\\NAV\\X\\", true},
      {"D:\\", false},
      {"D:", false},
      {"\\\\srv\\share\\", false},
      {"C:\\Program Files\\", false},
      {"C:\\Users\\", false},
      {"C:\\windows", false},
      {"C:\\NAV\\..\\windows\\", false},
      {"NAV\\X\\", false},
      {kUserShortcuts, false},
      {kCommonShortcuts, false},
      {"C:\\Tools\\", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsRemovableFolder(app, c.folder), c.removable) << c.folder;

  AddInstance("R", "D:\\Service\\");
  RemoveServerInstance(app, SqlTargetOf(app), "R");
  EXPECT_TRUE(m.Logged("Deleting programfiles: D:\\"));
  EXPECT_TRUE(m.Logged("Not deleted: D:\\ is a drive root"));
  EXPECT_TRUE(m.HasFile("D:\\Service\\Microsoft.Dynamics.Nav.Server.exe"));
  EXPECT_FALSE(HasService("MicrosoftDynamicsNAVServer$R"));
  EXPECT_FALSE(m.FolderExists(kUserShortcuts + "R")) << "the next steps still run";
  EXPECT_FALSE(m.FolderExists(kCommonShortcuts + "R"));
}

TEST_F(RemovalTest, ProgramFolderIsTheParentOfTheServiceDirectory) {
  EXPECT_EQ(ProgramFolderOf("C:\\NAV\\X\\Service\\"), "C:\\NAV\\X\\");
  EXPECT_EQ(ProgramFolderOf("D:\\Service\\"), "D:\\");
  EXPECT_EQ(ProgramFolderOf(""), "");
  EXPECT_EQ(InstanceNameOf("MicrosoftDynamicsNAVServer$X"), "X");
  EXPECT_EQ(InstanceNameOf("microsoftdynamicsnavws$X"), "X");
  EXPECT_EQ(InstanceNameOf("A$B"), "A$B") << "a database name keeps its dollar sign";
}

TEST_F(RemovalTest, StopAndDeleteServiceGivesUpAfterItsBound) {
  m.AddService("Stuck", kServiceStopPending);
  const std::uint64_t start = m.tick;
  EXPECT_FALSE(StopAndDeleteService(app, "Stuck"));
  EXPECT_TRUE(HasService("Stuck"));
  EXPECT_GE(m.tick - start, static_cast<std::uint64_t>(kStopAndDeleteBoundMs));
  EXPECT_LE(m.tick - start, static_cast<std::uint64_t>(kStopAndDeleteBoundMs + kStopAndDeletePauseMs));
  EXPECT_TRUE(m.Logged("Service Stuck did not stop within 30 seconds. Not deleted"));

  EXPECT_FALSE(StopAndDeleteService(app, "Gone")) << "a service that cannot be asked ends the polls";
  m.AddService("Quick", kServiceRunning);
  EXPECT_TRUE(StopAndDeleteService(app, "Quick"));
  EXPECT_FALSE(HasService("Quick"));
}

TEST_F(RemovalTest, DeinstallFromTheServicesTabRemovesTheFoldersOfThatInstance) {
  AddInstance("X");
  AddInstance("X2");
  Click(kTabs);
  ASSERT_EQ(m.RowCount(kServiceList), 2);
  m.SelectRow(kServiceList, m.RowCell(kServiceList, 0, 2) == "MicrosoftDynamicsNAVServer$X" ? 0 : 1);
  Click(kServiceList);
  ASSERT_TRUE(app.services.selectedRow);
  ASSERT_EQ(app.services.selectedRow->serviceName, "MicrosoftDynamicsNAVServer$X");

  m.messageAnswers.push_back(MsgAnswer::No);
  Click(kDeinstallService);
  ASSERT_EQ(m.messages.size(), 1u);
  EXPECT_EQ(m.messages[0].caption, "Delete service");
  EXPECT_EQ(m.messages[0].text, "Are you sure you want to delete Microsoft Dynamics 365 Business Central Server [$X]?\r\n"
                                "This will also delete everything related to it, except the database.");
  EXPECT_TRUE(HasService("MicrosoftDynamicsNAVServer$X"));

  m.messageAnswers.push_back(MsgAnswer::Yes);
  Click(kDeinstallService);
  EXPECT_TRUE(m.Logged("Deleting service: MicrosoftDynamicsNAVServer$X"));
  EXPECT_FALSE(HasService("MicrosoftDynamicsNAVServer$X"));
  EXPECT_FALSE(m.FolderExists("C:\\NAV\\X"));
  EXPECT_FALSE(m.FolderExists(kUserShortcuts + "X"));
  EXPECT_FALSE(m.FolderExists(kCommonShortcuts + "X"));
  EXPECT_TRUE(m.FolderExists("C:\\NAV\\X2"));
  EXPECT_EQ(m.RowCount(kServiceList), 1) << "the list is read again";
}

TEST_F(RemovalTest, StartStopWaitsAtMostSixSeconds) {
  struct Case {
    int state;
    int ticks;
    const char* message;
  };
  const Case cases[] = {
      {kServiceRunning, 1000, nullptr},  // stops within the first second
      {kServiceStopped, 1000, nullptr},
      {kServiceStartPending, 6000, "No confirmation of started service received"},  // never starts
  };
  for (const Case& c : cases) {
    m.services.clear();
    m.AddService("Svc", c.state);
    m.SetRegString("SYSTEM\\CurrentControlSet\\Services\\Svc", "Start", "3");
    Click(kTabs);
    m.SelectRow(kServiceList, 0);
    Click(kServiceList);
    const std::size_t logged = m.LogMessages().size();
    const std::uint64_t start = m.tick;
    Click(kStartStopService);
    EXPECT_EQ(m.tick - start, static_cast<std::uint64_t>(c.ticks)) << c.state;
    const std::vector<std::string> log = m.LogMessages();
    std::vector<std::string> added;
    for (auto line = log.begin() + logged; line != log.end(); ++line)
      if (line->find("No confirmation") != std::string::npos) added.push_back(*line);
    if (c.message) {
      EXPECT_EQ(added, std::vector<std::string>{c.message});
    } else {
      EXPECT_TRUE(added.empty()) << c.state;
    }
    EXPECT_EQ(m.SelectedRow(kServiceList), 0) << "the row is selected again";
    EXPECT_EQ(m.Status(0), "Ready...");
  }
  const std::vector<std::string>& status = m.statusHistory[0];
  EXPECT_NE(std::find(status.begin(), status.end(), "Starting Svc"), status.end());
  EXPECT_NE(std::find(status.begin(), status.end(), "Stopping Svc"), status.end());
}

// The played PowerShell sets the start type, or leaves it; a service
// manager that cannot be read tells nothing, and nothing is claimed then.
TEST_F(RemovalTest, SetAllServicesToManualEndsWithTheStartTypesThatStandAfterIt) {
  const struct {
    const char* what;
    bool scriptSets;
    bool managerReadable;
    const char* result;
  } cases[] = {
      {"the script sets them", true, true,
       "Done: the product's services start manually: MicrosoftDynamicsNAVServer$A, MicrosoftDynamicsNAVServer$B"},
      {"the script leaves them", false, true,
       "Failed: not set to manual: MicrosoftDynamicsNAVServer$A, MicrosoftDynamicsNAVServer$B"},
      {"the service manager cannot be read", true, false, "Not checked: the service manager could not be read"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    m.services.clear();
    AddInstance("A");
    AddInstance("B");
    m.serviceManagerOpens = c.managerReadable;
    m.onProcess = [&](const ProcessCall&) {
      if (c.scriptSets)
        for (const char* name : {"A", "B"})
          m.SetRegString(std::string("SYSTEM\\CurrentControlSet\\Services\\MicrosoftDynamicsNAVServer$") + name,
                         "Start", "3");
      return ProcessBehaviour{};
    };
    Click(kServicesToManual);
    EXPECT_EQ(m.LastResult().first, c.result);
    m.serviceManagerOpens = true;
  }
}

TEST_F(RemovalTest, SetAllServicesToManualRunsOneScript) {
  std::vector<std::string> scripts;
  m.onProcess = [&](const ProcessCall&) {
    scripts.push_back(m.PsScriptText("C:\\Users\\user1\\Temp\\ferrule.ps1"));
    return ProcessBehaviour{};
  };
  Click(kServicesToManual);
  EXPECT_TRUE(m.Logged("setting all NAV services to manual"));
  ASSERT_FALSE(scripts.empty());
  EXPECT_EQ(scripts[0].find("get-service \"*dynamicsnavserver*\" | set-service -StartupType Manual"), 0u);
}

// The service commands end with what the service manager and the services'
// keys say afterwards.
TEST_F(RemovalTest, TheServiceChecksReadStateStartTypeAndPresence) {
  AddInstance("Up", "", kServiceRunning);
  AddInstance("Down", "", kServiceStopped);
  AddInstance("Manual", "", kServiceStopped);
  m.SetRegString("SYSTEM\\CurrentControlSet\\Services\\MicrosoftDynamicsNAVServer$Manual", "Start", "3");
  const auto text = [](const CheckResult& r) {
    return std::string(r.outcome == Outcome::Done ? "Done: " : r.outcome == Outcome::Failed ? "Failed: " : "Not checked: ") +
           r.text;
  };
  const std::string up = "MicrosoftDynamicsNAVServer$Up", down = "MicrosoftDynamicsNAVServer$Down";
  const std::pair<CheckResult, std::string> cases[] = {
      {CheckServiceState(app, up, true), "Done: service " + up + " is running"},
      {CheckServiceState(app, down, true), "Failed: service " + down + " is stopped, not running"},
      {CheckServiceState(app, up, false), "Failed: service " + up + " is running, not stopped"},
      {CheckServiceState(app, "Nowhere", true), "Failed: service Nowhere is not there"},
      {CheckServiceGone(app, "Up"), "Failed: service " + up + " is still there (running)"},
      {CheckServiceGone(app, "Gone"), "Done: service Gone is gone"},
      {CheckStartTypeManual(app, std::vector<std::string>{"MicrosoftDynamicsNAVServer$Manual"}),
       "Done: the product's services start manually: MicrosoftDynamicsNAVServer$Manual"},
      {CheckStartTypeManual(app, ProductServiceNames(app)), "Failed: not set to manual: " + up + ", " + down},
  };
  for (const auto& [result, expected] : cases) EXPECT_EQ(text(result), expected);
}

// The instances of a database are named as the program names them: its
// name with every character outside a-z, 0-9, "_" and "-" made "_".
TEST_F(RemovalTest, DeleteDatabaseRemovesTheInstancesTheProgramNamedAfterIt) {
  for (const char* name : {"My_DB", "My_DB_UP", "My_DBX"}) AddInstance(name);
  std::vector<std::string> order;
  SelectDatabaseToDelete("My DB", &order);
  m.messageAnswers.push_back(MsgAnswer::Yes);
  Click(kDeleteDatabase);
  EXPECT_EQ(ServiceDeletions(), (std::vector<std::string>{"delete MicrosoftDynamicsNAVServer$My_DB",
                                                          "delete MicrosoftDynamicsNAVServer$My_DB_UP"}));
  EXPECT_TRUE(HasService("MicrosoftDynamicsNAVServer$My_DBX"));
  EXPECT_EQ(order, std::vector<std::string>{"drop"});
  EXPECT_TRUE(m.Logged("Server instances of database My DB: My_DB, My_DB_UP"));
  EXPECT_EQ(m.LastResult().first,
            "Done: database My DB on DEVBOX is gone; no server instance of database My DB is left");
}

// An instance for Azure AD sign-in (its long name kept whole) and one whose
// name was shortened past 30 characters point at the database as well: none
// is left behind pointing at a database that is gone.
TEST_F(RemovalTest, DeleteDatabaseLeavesNoInstanceOfItBehind) {
  const std::string id = "Cronus_Demo_Database_Of_Release_25";  // 34 characters
  const std::string shortened = id.substr(0, 27) + "_UP";
  for (const std::string& name : {id + "_AAD", shortened, std::string("Cronus_Demo_Other")}) AddInstance(name);
  std::vector<std::string> order;
  SelectDatabaseToDelete(id, &order);
  m.messageAnswers.push_back(MsgAnswer::Yes);
  Click(kDeleteDatabase);
  EXPECT_EQ(ServiceDeletions(), (std::vector<std::string>{"delete MicrosoftDynamicsNAVServer$" + shortened,
                                                          "delete MicrosoftDynamicsNAVServer$" + id + "_AAD"}));
  EXPECT_TRUE(HasService("MicrosoftDynamicsNAVServer$Cronus_Demo_Other"));
  EXPECT_EQ(m.LastResult().second, LogTone::Good) << m.LastResult().first;
}

TEST_F(RemovalTest, DeleteDatabaseRemovesItsInstancesThenDropsIt) {
  for (const char* name : {"X", "X_UN", "X_UP", "X_AAD"}) AddInstance(name);
  std::vector<std::string> order;
  SelectDatabaseToDelete("X", &order);

  m.messageAnswers.push_back(MsgAnswer::No);
  Click(kDeleteDatabase);
  EXPECT_EQ(m.messages.back().caption, "Delete database");
  EXPECT_EQ(m.messages.back().text,
            "Are you sure you want to delete X?\r\nThis will also delete everything related to it.");
  EXPECT_EQ(m.services.size(), 4u);
  EXPECT_TRUE(order.empty());
  EXPECT_EQ(m.LastResult(),
            std::make_pair(std::string("Failed: nothing was deleted, the deletion was not confirmed"), LogTone::Bad));
  EXPECT_NE(std::find(m.statusHistory[0].begin(), m.statusHistory[0].end(), "Deleting database X"),
            m.statusHistory[0].end());
  EXPECT_EQ(m.Status(0), "Ready...");

  m.messageAnswers.push_back(MsgAnswer::Yes);
  Click(kDeleteDatabase);
  EXPECT_EQ(ServiceDeletions(), (std::vector<std::string>{"delete MicrosoftDynamicsNAVServer$X",
                                                 "delete MicrosoftDynamicsNAVServer$X_UN",
                                                 "delete MicrosoftDynamicsNAVServer$X_UP",
                                                 "delete MicrosoftDynamicsNAVServer$X_AAD"}));
  EXPECT_FALSE(m.FolderExists("C:\\NAV\\X_AAD"));
  EXPECT_FALSE(m.FolderExists("C:\\NAV\\X_UN"));
  EXPECT_EQ(order, std::vector<std::string>{"drop"});
  const std::vector<std::string> log = m.LogMessages();
  const auto lastRemoval = std::find(log.begin(), log.end(), "Deleting shortcuts: " + kCommonShortcuts + "X_AAD");
  ASSERT_NE(lastRemoval, log.end());
  EXPECT_NE(std::find_if(lastRemoval, log.end(),
                         [](const std::string& line) { return line.find("DROP DATABASE [X]") != std::string::npos; }),
            log.end())
      << "the drop follows the removals";
  EXPECT_EQ(m.LastResult(),
            std::make_pair(std::string("Done: database X on DEVBOX is gone; no server instance of database X is left"),
                           LogTone::Good));
  EXPECT_EQ(m.Status(0), "Ready...");
}

}  // namespace
}  // namespace ferrule::testing
