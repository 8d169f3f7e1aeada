#include <gtest/gtest.h>

#include "fake/app_fixture.h"
#include "shell/layout.h"
#include "services/removal.h"
#include "sql/batch.h"
#include "sysaccess/config.h"
#include "sysaccess/folders.h"
#include "sysaccess/process.h"
#include "sysaccess/result.h"
#include "sysaccess/services.h"

namespace ferrule::testing {
namespace {

class ProcessTest : public AppTest {};

TEST_F(ProcessTest, ShellRunAndWaitBlinksWorkingAndClearsTheField) {
  m.onProcess = [](const ProcessCall&) { return ProcessBehaviour{true, "", 4}; };
  ShellRunAndWait(app, "setup.exe", "/quiet");
  ASSERT_EQ(m.calls.size(), 1u);
  EXPECT_EQ(m.calls[0].file, "setup.exe");
  EXPECT_EQ(m.calls[0].parameters, "/quiet");
  EXPECT_EQ(m.calls[0].workingFolder, m.currentDir);
  EXPECT_EQ(m.statusHistory[1], (std::vector<std::string>{"", "Working", "", ""}));
  EXPECT_EQ(m.status[1], "");
}

TEST_F(ProcessTest, ShellRunAndWaitOfAProgramThatEndsAtOnceDoesNotPause) {
  m.onProcess = [](const ProcessCall&) { return ProcessBehaviour{true, "", 0}; };
  const auto before = m.tick;
  ShellRunAndWait(app, "cmd.exe", "/c exit");
  EXPECT_EQ(m.tick, before);
}

TEST_F(ProcessTest, ClicksDuringTheWaitAreDroppedAndNeverDispatched) {
  Start();
  m.onProcess = [](const ProcessCall&) { return ProcessBehaviour{true, "", 3}; };
  m.eventsDuringWait = {UiEvent{UiEvent::Control, kReconnect}, UiEvent{UiEvent::Control, kChooseIso}};
  ShellRunAndWait(app, "cmd.exe", "/c net use");
  EXPECT_EQ(m.droppedEvents.size(), 2u);
  // After the command the loop sees only what comes next, not the lost clicks.
  m.events = {UiEvent{UiEvent::Other, 0}};
  HandleEvent(app, m.WaitEvent());
  EXPECT_EQ(app.env.quit, QuitRequest::None);
}

TEST_F(ProcessTest, AProgramThatCannotStartIsNamedInTheLog) {
  m.onProcess = [](const ProcessCall&) { return ProcessBehaviour{false}; };
  ShellRunAndWait(app, "missing.exe", "");
  std::vector<std::string> lines;
  RunCaptured(app, "sqlcmd", "-Q x", "C:\\Temp", false, {}, Encoding::Utf8, [&](const std::vector<std::string>& got) {
    lines.insert(lines.end(), got.begin(), got.end());
  });
  EXPECT_TRUE(lines.empty());
  EXPECT_EQ(m.LogMessages(), (std::vector<std::string>{"Could not start missing.exe", "Could not start sqlcmd"}));
}

TEST_F(ProcessTest, RunCapturedSplitsLinesAndPassesTheExtraEnvironment) {
  m.onProcess = [](const ProcessCall&) {
    return ProcessBehaviour{true, "first\r\n\r\nsecond line\nlast without feed"};
  };
  std::vector<std::string> lines;
  RunCaptured(app, "SQLCMD", "-I -S X", "C:\\Temp", false, {{"SQLCMDPASSWORD", "pw"}}, Encoding::Utf8,
              [&](const std::vector<std::string>& got) {
    lines.insert(lines.end(), got.begin(), got.end());
  });
  EXPECT_EQ(lines, (std::vector<std::string>{"first", "", "second line", "last without feed"}));
  ASSERT_EQ(m.calls.size(), 1u);
  EXPECT_EQ(m.calls[0].commandLine, "\"SQLCMD\" -I -S X");
  EXPECT_EQ(m.calls[0].workingFolder, "C:\\Temp");
  EXPECT_EQ(m.calls[0].extra, (EnvironmentAdditions{{"SQLCMDPASSWORD", "pw"}}));
  EXPECT_TRUE(m.logLines.empty()) << "RunCaptured itself logs nothing";
}

TEST_F(ProcessTest, RunCapturedDecodesTheEncodingTheProgramWrites) {
  // "Müller" as UTF-8, as the German OEM code page 850 and the ANSI code
  // page 1252 write it; a byte that is no UTF-8 shows as U+FFFD.
  struct Case {
    Encoding encoding;
    std::string bytes;
    std::vector<std::string> lines;
  } cases[] = {
      {Encoding::Utf8, "Caf\xC3\xA9\nM\xFCller\n", {"Caf\xC3\xA9", "M\xEF\xBF\xBDller"}},
      {Encoding::Utf8, "\xEF\xBB\xBFM\xC3\xBCller\n", {"M\xC3\xBCller"}},
      {Encoding::Oem, "M\x81ller GmbH\n\x92r\x9B Demo\n", {"M\xC3\xBCller GmbH", "\xC3\x86r\xC3\xB8 Demo"}},
      {Encoding::Ansi, "M\xFCller\n", {"M\xC3\xBCller"}},
  };
  m.oemCodePage = 850;
  for (const Case& c : cases) {
    m.onProcess = [&](const ProcessCall&) { return ProcessBehaviour{true, c.bytes}; };
    std::vector<std::string> lines;
    RunCaptured(app, "x", "", "", false, {}, c.encoding, [&](const std::vector<std::string>& got) {
      lines.insert(lines.end(), got.begin(), got.end());
    });
    EXPECT_EQ(lines, c.lines) << c.bytes;
  }
}

TEST(CaptureCommandLine, QuotesTheFileUnlessItIsQuotedAlready) {
  EXPECT_EQ(CaptureCommandLine("C:\\a b\\x.exe", "-y"), "\"C:\\a b\\x.exe\" -y");
  EXPECT_EQ(CaptureCommandLine("\"C:\\x.exe\"", ""), "\"C:\\x.exe\"");
}

TEST_F(ProcessTest, IsFileReadableRejectsFoldersMissingAndLockedFiles) {
  m.AddFile("C:\\data\\a.txt");
  m.AddFile("C:\\data\\busy.log");
  m.lockedFiles.insert("c:\\data\\busy.log");
  EXPECT_TRUE(IsFileReadable(app, "C:\\data\\a.txt"));
  EXPECT_FALSE(IsFileReadable(app, "C:\\data"));
  EXPECT_FALSE(IsFileReadable(app, "C:\\data\\none.txt"));
  EXPECT_FALSE(IsFileReadable(app, "C:\\data\\busy.log"));
}

TEST_F(ProcessTest, CommandsRunTheSystemFoldersToolsByTheirFullPath) {
  // The environment is the user's: neither its comspec nor its search path
  // chooses the programs.
  m.SetEnv("comspec", "C:\\Users\\user1\\cmd.exe");
  m.SetEnv("path", "C:\\Users\\user1\\bin;C:\\windows\\system32");
  m.systemFolder = "C:\\WINNT\\System32\\";
  RunCommand(app, "rmdir \"C:\\a b\"");
  RunSystemCommand(app, "SC stop X");
  RunSystemCommand(app, "net use Z: \"\\\\server\\share\" /persistent:no");
  ASSERT_EQ(m.calls.size(), 3u);
  for (const ProcessCall& call : m.calls) EXPECT_EQ(call.file, "C:\\WINNT\\System32\\cmd.exe");
  EXPECT_EQ(m.calls[0].parameters, "/c \"rmdir \"C:\\a b\"\"");
  EXPECT_EQ(m.calls[1].parameters, "/c \"\"C:\\WINNT\\System32\\sc.exe\" stop X\"");
  EXPECT_EQ(m.calls[2].parameters, "/c \"\"C:\\WINNT\\System32\\net.exe\" use Z: \"\\\\server\\share\" /persistent:no\"");
  EXPECT_EQ(ProgramName(m.calls[1].file, m.calls[1].parameters), "sc.exe");
  EXPECT_EQ(PowerShellProgram(app), "C:\\WINNT\\System32\\WindowsPowerShell\\v1.0\\powershell.exe");
  EXPECT_EQ(ScriptHostProgram(app), "C:\\WINNT\\System32\\wscript.exe");
}


// ------------------------------------------------------------ long work

TEST(ProgramName, TheProgramTheUserKnows) {
  const struct {
    const char* file;
    const char* parameters;
    const char* name;
  } cases[] = {
      {"SQLCMD", "-x -I -S VM -Q \"select 1\"", "SQLCMD"},
      {"C:\\windows\\system32\\cmd.exe", "/c Powershell.exe -ExecutionPolicy RemoteSigned -noprofile", "Powershell.exe"},
      {"C:\\windows\\system32\\cmd.exe", " /c \"\"C:\\Program Data\\PsGetSid.exe\" \"x\" > \"y\"\"", "PsGetSid.exe"},
      {"C:\\windows\\system32\\cmd.exe", "/c SC stop MicrosoftDynamicsNAVServer$X", "SC"},
      {"C:\\windows\\system32\\cmd.exe", "/c \"SC stop MicrosoftDynamicsNAVServer$X\"", "SC"},
      {"C:\\windows\\system32\\cmd.exe", "/c \"\"C:\\windows\\system32\\sc.exe\" stop X\"", "sc.exe"},
      {"C:\\windows\\system32\\cmd.exe", "/c \"C:\\Program Files\\x.exe\" -a", "x.exe"},
      {"\"E:\\setup.exe\"", "/quiet", "setup.exe"},
      {"C:\\windows\\system32\\cmd.exe", "", "cmd.exe"},
  };
  for (const auto& c : cases) EXPECT_EQ(ProgramName(c.file, c.parameters), c.name) << c.parameters;
}

TEST(ProcessedPercent, OnlySqlServersProgressLinesInAnyLanguage) {
  const std::pair<const char*, int> cases[] = {
      {"5 percent processed.", 5},  {"100 percent processed.", 100}, {"  50 percent processed.  ", 50},
      {"10 Prozent verarbeitet.", 10}, {"15 pour cent trait\xC3\xA9s.", 15},
      {"101 percent processed.", -1}, {"x5 percent processed.", -1},  {"5 percent processed", -1},
      {"Processed 352 pages for database 'X'", -1}, {"Es wurden 352 Seiten f\xC3\xBCr die Datenbank 'X' verarbeitet.", -1},
      {"12 rows, 3 pages.", -1}, {"", -1},
  };
  for (const auto& [line, percent] : cases) EXPECT_EQ(ProcessedPercent(line), percent) << line;
}

// While a program runs the window handles its messages between reads, names
// the program in the status bar with its time and share done, shows that
// share on the taskbar button, and offers "Cancel" where Quit stands.
TEST_F(ProcessTest, AProgramThatRunsIsShownWithItsProgressAndCanBeEnded) {
  Start();
  SetStatus(app, kStatusActivity, "Restoring");
  m.onProcess = [](const ProcessCall&) {
    return ProcessBehaviour{true, "5 percent processed.\r\n50 percent processed.\r\nProcessed 10 pages.\r\n"};
  };
  std::vector<std::pair<std::string, bool>> quitDuring;
  m.onDrain = [&] { quitDuring.emplace_back(m.control(kQuit).text, m.control(kQuit).enabled); };
  m.Enable(kQuit, false);
  RunSql(app, SqlTarget{"VM"}, "restore", false);
  ASSERT_FALSE(quitDuring.empty()) << "the window's messages are handled while the program runs";
  EXPECT_EQ(quitDuring.front(), std::make_pair(std::string("Cancel"), true));
  EXPECT_EQ(m.control(kQuit).text, "Quit") << "the button is given back as it was";
  EXPECT_FALSE(m.control(kQuit).enabled);
  const std::vector<std::string>& status = m.statusHistory[0];
  EXPECT_NE(std::find(status.begin(), status.end(), "Restoring: SQLCMD.EXE, 0 s, 50 %"), status.end());
  EXPECT_EQ(m.status[0], "Restoring");
  const std::vector<std::pair<TaskbarProgress, int>> taskbar = m.taskbarHistory;
  ASSERT_FALSE(taskbar.empty());
  EXPECT_EQ(taskbar.front(), std::make_pair(TaskbarProgress::Indeterminate, 0));
  EXPECT_NE(std::find(taskbar.begin(), taskbar.end(), std::make_pair(TaskbarProgress::Normal, 50)), taskbar.end());
  EXPECT_EQ(taskbar.back(), std::make_pair(TaskbarProgress::None, 0));
  LogResult(app, Failed("what is missing"));
  EXPECT_EQ(m.taskbarHistory.back(), std::make_pair(TaskbarProgress::Error, 100));
}

// Ending asks first; then the program ends with what it started, the
// command's other programs wait for its check, and the check runs.
TEST_F(ProcessTest, EndingAProgramAsksEndsItAndHoldsTheCommandsOtherPrograms) {
  Start();
  BeginCommand(app);
  SetStatus(app, kStatusActivity, "Restoring");
  std::vector<std::string> started;
  m.onProcess = [&](const ProcessCall& call) {
    started.push_back(call.captured ? call.commandLine : call.parameters);
    return ProcessBehaviour{true, "a long answer that comes in many reads\r\n", 4};
  };
  const struct {
    MsgAnswer answer;
    bool ended;
  } cases[] = {{MsgAnswer::No, false}, {MsgAnswer::Yes, true}};
  for (const auto& c : cases) {
    BeginCommand(app);
    SetStatus(app, kStatusActivity, "Restoring");
    m.messages.clear();
    m.logLines.clear();
    started.clear();
    m.endRequests = 1;
    m.messageAnswers.push_back(c.answer);
    std::vector<std::string> lines;
    {
      EndingMeans means(app, "SQL Server rolls it back.");
      RunCaptured(app, "SQLCMD", "-Q restore", "", false, {}, Encoding::Utf8, [&](const std::vector<std::string>& read) {
        lines.insert(lines.end(), read.begin(), read.end());
      });
    }
    ASSERT_EQ(m.messages.size(), 1u);
    EXPECT_EQ(m.messages[0].caption, "End SQLCMD");
    EXPECT_EQ(m.messages[0].text, "End SQLCMD now?\r\nIt runs for: Restoring\r\nSQL Server rolls it back.");
    EXPECT_EQ(m.Logged("Ended by the user: SQLCMD (Restoring)"), c.ended);
    const bool whole = lines == std::vector<std::string>{"a long answer that comes in many reads"};
    EXPECT_EQ(whole, !c.ended) << "an ended program's output stops where it was ended";
    ShellRunAndWait(app, "C:\\windows\\system32\\cmd.exe", "/c SC start X");
    RunCaptured(app, "SQLCMD", "-Q next", "", false, {}, Encoding::Utf8, [](const std::vector<std::string>&) {});
    EXPECT_EQ(started.size(), c.ended ? 1u : 3u) << "no program starts after the end, until the check";
    EXPECT_EQ(m.Logged("Not started, the command was ended by the user: SC"), c.ended);
    LogCheck(app, "what stands");
    RunCaptured(app, "SQLCMD", "-Q check", "", false, {}, Encoding::Utf8, [](const std::vector<std::string>&) {});
    EXPECT_EQ(started.back(), "\"SQLCMD\" -Q check") << "the check reads what stands";
    const CheckResult result = EndedResult(app, Done("database X is online"));
    EXPECT_EQ(result.outcome, c.ended ? Outcome::Failed : Outcome::Done);
    if (c.ended) EXPECT_EQ(result.text, "ended by the user during SQLCMD (Restoring); database X is online");
  }
}

// Ctrl+C in a plan ends a program without a question, except the product's
// setup: its end is asked (a plan's safe answer is No), and the refusal is
// kept for the plan, which ends after the step.
TEST_F(ProcessTest, TheSetupsEndIsAskedEvenWhenTheAnswerIsGivenInAdvance) {
  Start();
  m.onProcess = [](const ProcessCall&) { return ProcessBehaviour{true, "", 4}; };
  for (const bool setup : {false, true}) {
    SCOPED_TRACE(setup ? "setup" : "another program");
    BeginCommand(app);
    app.run.endAnswer = Answer::Yes;
    m.messages.clear();
    m.endRequests = 1;
    m.messageAnswers.push_back(MsgAnswer::No);
    {
      EndingMeans means(app, "An installation cut midway leaves the machine worse off.", setup);
      ShellRunAndWait(app, "D:\\setup.exe", "/quiet", "", false, Lifetime::MayOutliveUs);
    }
    EXPECT_EQ(m.messages.size(), setup ? 1u : 0u);
    EXPECT_EQ(app.run.endedProgram.empty(), setup) << "the setup runs on, another program is ended";
    EXPECT_EQ(app.run.endDeclined, setup);
    EXPECT_FALSE(app.run.askBeforeEnding) << "the question's rule ends with the program";
    m.messageAnswers.clear();
  }
}

// Ended by the user, a command changes nothing more until its check: no
// folder deleted, no service started, stopped or deleted, no setting written.
TEST_F(ProcessTest, AfterTheEndTheCommandsChangesWaitForItsCheck) {
  Start();
  BeginCommand(app);
  m.AddFile("C:\\NAV\\X\\Service\\CustomSettings.config",
            "<appSettings>\r\n  <add key=\"DatabaseName\" value=\"old\" />\r\n</appSettings>\r\n");
  m.AddService("MicrosoftDynamicsNAVServer$X", kServiceRunning);
  app.run.startsHeld = true;  // as the end of a program leaves it
  EXPECT_FALSE(DeleteFolderTree(app, "C:\\NAV\\X"));
  EXPECT_TRUE(m.FolderExists("C:\\NAV\\X\\Service"));
  EXPECT_FALSE(RequestServiceStop(app, "MicrosoftDynamicsNAVServer$X"));
  EXPECT_FALSE(StopAndDeleteService(app, "MicrosoftDynamicsNAVServer$X"));
  EXPECT_TRUE(m.serviceRequests.empty());
  EXPECT_FALSE(SetConfigValue(app, "C:\\NAV\\X\\Service\\CustomSettings.config", "DatabaseName", "X",
                              ConfigMode::Attribute));
  EXPECT_NE(m.FileText("C:\\NAV\\X\\Service\\CustomSettings.config").find("value=\"old\""), std::string::npos);
  EXPECT_TRUE(m.Logged("Not done, the command was ended by the user: delete C:\\NAV\\X"));
  EXPECT_TRUE(m.Logged("Not done, the command was ended by the user: stop service MicrosoftDynamicsNAVServer$X"));

  LogCheck(app, "what stands");
  EXPECT_TRUE(DeleteFolderTree(app, "C:\\NAV\\X")) << "the hold ends with the check";
}

}  // namespace
}  // namespace ferrule::testing
