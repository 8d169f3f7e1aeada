#include <gtest/gtest.h>

#include "fake/app_fixture.h"
#include "shell/layout.h"
#include "sysaccess/process.h"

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
  m.eventsDuringWait = {UiEvent{UiEvent::Control, kReconnect}, UiEvent{UiEvent::Control, kQuit}};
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
  RunCaptured(app, "sqlcmd", "-Q x", "C:\\Temp", false, {}, [&](const std::vector<std::string>& got) {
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
  RunCaptured(app, "SQLCMD", "-I -S X", "C:\\Temp", false, {{"SQLCMDPASSWORD", "pw"}},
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

TEST_F(ProcessTest, RunCapturedDecodesAsUtf8AndReplacesWhatIsNot) {
  m.onProcess = [](const ProcessCall&) { return ProcessBehaviour{true, "Caf\xC3\xA9\nM\xFCller\n"}; };
  std::vector<std::string> lines;
  RunCaptured(app, "x", "", "", false, {}, [&](const std::vector<std::string>& got) {
    lines.insert(lines.end(), got.begin(), got.end());
  });
  EXPECT_EQ(lines, (std::vector<std::string>{"Caf\xC3\xA9", "M\xEF\xBF\xBDller"}));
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

TEST_F(ProcessTest, RunCommandGoesThroughComspec) {
  RunCommand(app, "sc stop X");
  ASSERT_EQ(m.calls.size(), 1u);
  EXPECT_EQ(m.calls[0].file, "C:\\windows\\system32\\cmd.exe");
  EXPECT_EQ(m.calls[0].parameters, "/c sc stop X");
}

}  // namespace
}  // namespace ferrule::testing
