#include <gtest/gtest.h>

#include "common/settings.h"
#include "common/path.h"
#include "fake/app_fixture.h"
#include "sysaccess/keptlog.h"
#include "shell/layout.h"
#include "shell/log.h"
#include "shell/program.h"
#include "product/certificate.h"
#include "sysaccess/folders.h"

namespace ferrule::testing {
namespace {

TEST(NetUseLine, Cases) {
  struct Case {
    std::string line;
    std::string letter, remote;  // empty letter: skipped
  } cases[] = {
      {"OK           Z:        \\\\server\\share             Microsoft Windows Network", "Z", "\\\\server\\share"},
      {"OK           Y:        \\\\server\\share with blank \r", "Y", "\\\\server\\share with blank"},
      {"Unavailable  X:        \\\\srv\\s", "X", "\\\\srv\\s"},
      {"The command completed successfully.", "", ""},
      {"Z:        \\\\server\\share", "", ""},
      {" Z: no share here", "", ""},
      {"New connections will be remembered.", "", ""},
      {"", "", ""},
      {":\\\\x", "", ""},
  };
  for (const Case& c : cases) {
    const auto mapping = ParseNetUseLine(c.line);
    if (c.letter.empty()) {
      EXPECT_FALSE(mapping) << c.line;
    } else {
      ASSERT_TRUE(mapping) << c.line;
      EXPECT_EQ(mapping->driveLetter, c.letter);
      EXPECT_EQ(mapping->remotePath, c.remote);
    }
  }
}

TEST(NativeProgramFiles, Cases) {
  EXPECT_EQ(NativeProgramFiles("C:\\Program Files (x86)", "C:\\Program Files (x86)"), "C:\\Program Files");
  EXPECT_EQ(NativeProgramFiles("C:\\Program Files (X86)", "C:\\Program Files (X86)"), "C:\\Program Files");
  EXPECT_EQ(NativeProgramFiles("C:\\Program Files", "C:\\Program Files (x86)"), "C:\\Program Files");
  EXPECT_EQ(NativeProgramFiles("C:\\Program Files", ""), "C:\\Program Files") << "32-bit Windows";
}

TEST(StartId, TwelveDigits) {
  EXPECT_EQ(FormatStartId(LocalTime{2026, 1, 2, 3, 4, 5}), "260102030405");
  EXPECT_EQ(FormatLogTimestamp(LocalTime{2026, 1, 2, 3, 4, 5}), "2026/01/02 03:04:05");
}

class StartupTest : public AppTest {};

TEST_F(StartupTest, WithoutAdminRightsItSavesTheMappingsAndRelaunchesElevated) {
  m.admin = false;
  m.SetEnv("appdata", "C:\\Users\\John Smith\\AppData\\Roaming");
  m.SetEnv("comspec", "C:\\Users\\John Smith\\cmd.exe");
  EXPECT_EQ(RunProgram(platform, m), 0);
  ASSERT_EQ(m.calls.size(), 1u);
  EXPECT_EQ(m.calls[0].file, "C:\\windows\\system32\\cmd.exe");
  EXPECT_EQ(m.calls[0].parameters,
            "/c \"\"C:\\windows\\system32\\net.exe\" use > \"C:\\Users\\John Smith\\AppData\\Roaming\\netuse.txt\"\"");
  ASSERT_EQ(m.relaunches.size(), 1u);
  EXPECT_EQ(m.relaunches[0].first, "C:\\Users\\user1\\Temp\\ferrule.exe");
  EXPECT_EQ(m.relaunches[0].second, "/settings \"C:\\Tools\\ferrule.ini\" /drives "
                                    "\"C:\\Users\\John Smith\\AppData\\Roaming\\netuse.txt\"");
  EXPECT_FALSE(m.windowCreated);
  EXPECT_TRUE(m.messages.empty()) << "a started relaunch is no news";
}

TEST_F(StartupTest, ADeclinedOrFailedElevationSaysSoAndLeavesNothingBehind) {
  const struct {
    RelaunchOutcome outcome;
    const char* says;
  } cases[] = {
      {{RelaunchOutcome::Declined, ""}, "The request for them was declined; nothing was started or changed."},
      {{RelaunchOutcome::Failed, "The file cannot be accessed by the system. (1920)"},
       "Windows could not start Ferrule with them: The file cannot be accessed by the system. (1920)"},
  };
  for (const auto& c : cases) {
    FakeMachine machine;
    Platform p = machine.platform();
    machine.admin = false;
    machine.relaunchOutcome = c.outcome;
    machine.onProcess = [&machine](const ProcessCall&) {
      machine.AddFile("C:\\Users\\user1\\AppData\\Roaming\\netuse.txt", "OK  Z:  \\\\server\\share\r\n");
      return ProcessBehaviour{};
    };
    EXPECT_EQ(RunProgram(p, machine), 0);
    EXPECT_TRUE(machine.relaunches.empty());
    EXPECT_FALSE(machine.windowCreated);
    EXPECT_FALSE(machine.HasFile("C:\\Users\\user1\\AppData\\Roaming\\netuse.txt")) << c.says;
    EXPECT_FALSE(machine.HasFile("C:\\Users\\user1\\Temp\\ferrule.exe")) << "the copy is gone: " << c.says;
    ASSERT_EQ(machine.messages.size(), 1u) << c.says;
    EXPECT_NE(machine.messages[0].text.find("needs administrative rights"), std::string::npos);
    EXPECT_NE(machine.messages[0].text.find(c.says), std::string::npos) << machine.messages[0].text;
  }
}

TEST_F(StartupTest, ARelaunchThatIsStillNoAdministratorSaysSoInsteadOfRelaunchingAgain) {
  // User Account Control off for a standard user: the prompt "succeeds" and
  // the copy runs with the same filtered rights.
  m.admin = false;
  m.relaunchGivesAdmin = false;
  EXPECT_EQ(RunProgram(platform, m), 0);
  ASSERT_EQ(m.relaunches.size(), 1u);
  m.AddFile("C:\\Users\\user1\\AppData\\Roaming\\netuse.txt", "");
  m.BecomeRelaunchedProcess();
  App copy(platform, m);
  EXPECT_FALSE(ProcessStart(copy));
  EXPECT_TRUE(m.relaunches.size() == 1u) << "no second relaunch";
  EXPECT_TRUE(m.calls.empty()) << "no mappings saved again";
  EXPECT_FALSE(m.HasFile("C:\\Users\\user1\\AppData\\Roaming\\netuse.txt"));
  ASSERT_EQ(m.messages.size(), 1u);
  EXPECT_NE(m.messages[0].text.find("still has none"), std::string::npos) << m.messages[0].text;
}

TEST_F(StartupTest, TheSettingsBesideTheStartedProgramHoldInTheElevatedCopy) {
  // Not elevated, started from a folder with blanks, its settings beside it;
  // an older ferrule.ini lies in the temp folder where the copy will run.
  m.admin = false;
  m.exePath = "C:\\Program Files\\Ferrule Tools\\ferrule.exe";
  m.AddFile(m.exePath, "MZ");
  m.AddFile("C:\\Program Files\\Ferrule Tools\\ferrule.ini",
            "PfxExportPassword=4711\r\nAadTenantId=11111111-2222-3333-4444-555555555555\r\n"
            "VsCodeDownloadUrl=https://downloads.example/code\r\n");
  m.AddFile("C:\\Users\\user1\\Temp\\ferrule.ini", "PfxExportPassword=0000\r\n");
  EXPECT_EQ(RunProgram(platform, m), 0);
  ASSERT_EQ(m.relaunches.size(), 1u);
  EXPECT_TRUE(m.HasFile("C:\\Users\\user1\\Temp\\ferrule.exe")) << "the copy to be started elevated";

  // The elevated copy in the temp folder.
  m.BecomeRelaunchedProcess();
  App elevated(platform, m);
  ASSERT_TRUE(ProcessStart(elevated));
  EXPECT_EQ(StartFolder(elevated), "C:\\Users\\user1\\Temp\\");
  EXPECT_EQ(elevated.settings.pfxExportPassword, "4711");
  EXPECT_EQ(elevated.settings.aadTenantId, "11111111-2222-3333-4444-555555555555");
  EXPECT_EQ(elevated.settings.vsCodeDownloadUrl, "https://downloads.example/code");
  EXPECT_EQ(elevated.settings.aadApplicationId, Settings().aadApplicationId) << "a key the file lacks keeps its default";
}

TEST_F(StartupTest, ElevatedItAddsTheMappingsItLacksAndKeepsTheRememberedOnes) {
  // net writes the list in the OEM code page: u umlaut is 0x81 in 437.
  const std::string list = "C:\\Users\\user1\\AppData\\Roaming\\netuse.txt";
  m.AddFile(list,
            "New connections will be remembered.\r\n\r\nStatus       Local     Remote                    Network\r\n"
            "-------------------------------------------------------------------------------\r\n"
            "OK           Z:        \\\\server\\share             Microsoft Windows Network\r\n"
            "OK           P:        \\\\server\\projects          Microsoft Windows Network\r\n"
            "Disconnected M:        \\\\M\x81" "ller\\d\"x   Microsoft Windows Network\r\n"
            "The command completed successfully.\r\n");
  m.arguments = {"/settings", "C:\\Tools\\ferrule.ini", "/drives", list};
  // The elevated session sees the user's remembered connection P: (as
  // unavailable) already: it is the user's, and stays as it is.
  m.onProcess = [](const ProcessCall& call) {
    if (!call.captured) return ProcessBehaviour{};
    return ProcessBehaviour{true, "Status       Local     Remote                    Network\r\n"
                                  "-------------------------------------------------------------------------------\r\n"
                                  "Unavailable  P:        \\\\server\\projects          Microsoft Windows Network\r\n"
                                  "The command completed successfully.\r\n"};
  };
  ASSERT_TRUE(ProcessStart(app));
  std::vector<std::string> commands;
  for (const ProcessCall& c : m.calls) commands.push_back(c.captured ? c.commandLine : c.parameters);
  EXPECT_EQ(commands, (std::vector<std::string>{
                          "\"C:\\windows\\system32\\net.exe\" use",
                          "/c \"\"C:\\windows\\system32\\net.exe\" use Z: \"\\\\server\\share\" /persistent:no\"",
                          "/c \"\"C:\\windows\\system32\\net.exe\" use M: \"\\\\M\xC3\xBCller\\dx\" /persistent:no\""}))
      << "no \"net use * /d\", which would delete the user's remembered connections";
  EXPECT_FALSE(m.HasFile(list));
}

TEST_F(StartupTest, AListNotHandedToThisStartIsNotUsed) {
  // A declined start of an older build left its list behind.
  m.AddFile("C:\\Users\\user1\\AppData\\Roaming\\netuse.txt", "OK  Z:  \\\\old\\share  Network\r\n");
  ASSERT_TRUE(ProcessStart(app));
  EXPECT_TRUE(m.calls.empty());
}

TEST_F(StartupTest, WithoutASavedListNoMappingWorkIsDone) {
  ASSERT_TRUE(ProcessStart(app));
  EXPECT_TRUE(m.calls.empty());
}

TEST_F(StartupTest, ConnectSequenceLogsWhereItRunsAndGetsReady) {
  m.SetEnv("programfiles", "C:\\Program Files (x86)");
  m.SetEnv("ProgramData", "C:\\ProgramData");
  m.AddFolder("C:\\ProgramData");
  Start();
  EXPECT_EQ(m.LogMessages(), (std::vector<std::string>{"Started from: C:\\Tools\\", "programfiles:C:\\Program Files",
                                                       "programfiles(x86):C:\\Program Files (x86)",
                                                       "Create certificate", CertificateFormLine(m.windows),
                                                       "Execute:\r\n" + CertificateScript(m.windows),
                                                       "Highest SQL Server Version: |", "NO RUNNING SQL SERVER FOUND!",
                                                       "The activity log is kept in "
                                                       "C:\\ProgramData\\Ferrule\\Logs\\ferrule-261215093005.log"}));
  EXPECT_EQ(m.controls.at(kSqlInstance).items, (std::vector<std::string>{"<select manually>"}));
  EXPECT_EQ(m.logLines[0], "2026/12/15 09:30:05 Started from: C:\\Tools\\");
  EXPECT_EQ(m.status[0], "Ready...");
  EXPECT_EQ(m.status[1], "1.2.3.4") << "the program version";
  EXPECT_EQ(m.GetText(kInstallationId), "261215093005");
  EXPECT_EQ(app.env.installationId, "261215093005");
  for (int id = kInstallXp; id <= kLastControl; ++id) EXPECT_FALSE(m.IsEnabled(id)) << id;
  EXPECT_FALSE(m.IsEnabled(kInstallCronus));
  EXPECT_TRUE(m.IsEnabled(kRestoreDatabase));
}

TEST_F(StartupTest, QuitDeletesTheCollectedTempFilesAndEndsWithZero) {
  m.AddFile("C:\\SQL\\DATA\\demo.bak");
  m.events = {UiEvent{UiEvent::Control, kQuit}};
  ASSERT_TRUE(ProcessStart(app));
  app.env.tempFiles = {"C:\\SQL\\DATA\\demo.bak", "C:\\SQL\\DATA\\gone.bak"};
  ConnectSequence(app);
  RunEventLoop(app);
  EXPECT_EQ(ExitProgram(app), 0);
  EXPECT_FALSE(m.HasFile("C:\\SQL\\DATA\\demo.bak"));
  EXPECT_TRUE(m.Logged("Delete file C:\\SQL\\DATA\\demo.bak"));
  EXPECT_TRUE(m.Logged("Delete file C:\\SQL\\DATA\\gone.bak"));
}

TEST_F(StartupTest, ReconnectRunsTheConnectSequenceAgain) {
  Start();
  m.controls.at(kInstallationId).text = "MYDB";
  Click(kReconnect);
  ASSERT_EQ(app.env.quit, QuitRequest::Reconnect);
  m.now.second += 1;
  ConnectSequence(app);
  EXPECT_EQ(m.GetText(kInstallationId), "261215093006");
  int connects = 0;
  for (const std::string& line : m.LogMessages())
    if (line.rfind("Started from: ", 0) == 0) ++connects;
  EXPECT_EQ(connects, 2);
  EXPECT_EQ(app.env.quit, QuitRequest::None);
}

TEST_F(StartupTest, RunProgramEndsWithZeroAfterQuit) {
  m.events = {UiEvent{UiEvent::Control, kReconnect}, UiEvent{UiEvent::Control, kQuit}};
  EXPECT_EQ(RunProgram(platform, m), 0);
  EXPECT_TRUE(m.windowCreated);
}

}  // namespace
}  // namespace ferrule::testing
