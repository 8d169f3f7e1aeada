#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "common/text.h"
#include "fake/app_fixture.h"

namespace ferrule::testing {
namespace {

constexpr char kFolder[] = "C:\\ProgramData\\Ferrule\\Logs";
constexpr char kFile[] = "C:\\ProgramData\\Ferrule\\Logs\\ferrule-261215093005.log";

class KeptLogTest : public AppTest {
 protected:
  KeptLogTest() {
    m.SetEnv("ProgramData", "C:\\ProgramData");
    m.AddFolder("C:\\ProgramData");
  }
  // The window's lines that speak of the kept file.
  std::vector<std::string> KeptLogLines() {
    std::vector<std::string> lines;
    for (const std::string& line : m.LogMessages())
      if (line.find("The activity log ") == 0) lines.push_back(line);
    return lines;
  }
};

TEST_F(KeptLogTest, TheFileHoldsTheWindowsLinesAsTheyAppear) {
  Start();
  EXPECT_EQ(m.LogMessages().back(), std::string("The activity log is kept in ") + kFile)
      << "named after the connect sequence's own lines";
  EXPECT_EQ(KeptLogLines().size(), 1u);
  EXPECT_EQ(m.FileText(kFile), m.logText) << "the lines before the start ID was known are there too";

  // A tool's bare line feeds and carriage returns become CR LF; text stays UTF-8.
  LogLine(app, "one\ntwo\rdr\xC3\xBC" "ben\r\n");
  EXPECT_TRUE(EndsWith(m.FileText(kFile), " one\r\ntwo\r\ndr\xC3\xBC" "ben\r\n\r\n")) << "written at once";

  LogLines(app, {"first of a block", "second"});
  EXPECT_TRUE(EndsWith(m.FileText(kFile), "ben\r\n\r\n2026/12/15 09:30:05 first of a block\r\n2026/12/15 09:30:05 second\r\n"))
      << "a block of lines is kept like single ones";
}

TEST_F(KeptLogTest, EachConnectSequenceStartsItsOwnFile) {
  Start();
  LogLine(app, "first run's work");
  const std::string first = m.FileText(kFile);
  m.now.second += 1;
  ConnectSequence(app);
  LogLine(app, "second run's work");

  const std::string second = m.FileText("C:\\ProgramData\\Ferrule\\Logs\\ferrule-261215093006.log");
  EXPECT_EQ(m.FileText(kFile), first) << "the first file ends where its sequence ended";
  EXPECT_EQ(first + second, m.logText);
  EXPECT_EQ(second.find(" Started from: "), 19u);
  EXPECT_EQ(KeptLogLines().back(), "The activity log is kept in C:\\ProgramData\\Ferrule\\Logs\\ferrule-261215093006.log");
}

TEST_F(KeptLogTest, OnlyTheNewestLogKeepFilesOfItsOwnNameStay) {
  app.settings.logKeep = "3";
  for (const char* name : {"ferrule-261214080000.log", "ferrule-261215093004.log", "ferrule-251231235959.log",
                           "ferrule-261101000000.log", "ferrule-notes.log", "other.txt", "ferrule-2612150930.log"})
    m.AddFile(std::string(kFolder) + "\\" + name);
  Start();
  std::vector<std::string> left;
  for (const DirEntry& entry : m.ListFolder(kFolder, "*")) left.push_back(entry.name);
  EXPECT_EQ(left, (std::vector<std::string>{"ferrule-261214080000.log", "ferrule-2612150930.log",
                                            "ferrule-261215093004.log", "ferrule-261215093005.log",
                                            "ferrule-notes.log", "other.txt"}));
}

TEST_F(KeptLogTest, AFolderThatCannotBeWrittenGivesOneLineAndTheProgramGoesOn) {
  const struct {
    const char* folder;
    bool locked;
    const char* line;  // "" = none
  } cases[] = {
      {"", false, ""},
      {"Logs", false, "The activity log is not kept: its folder is not a full path: Logs"},
      {"%NoSuchVariable%\\Logs", false, "The activity log is not kept: its folder is not a full path: %NoSuchVariable%\\Logs"},
      {"Q:\\nodrive\\Logs", false, "The activity log is not kept: its folder cannot be made: Q:\\nodrive\\Logs"},
      {"C:\\ProgramData\\Ferrule\\Logs", true,
       "The activity log is not kept: C:\\ProgramData\\Ferrule\\Logs\\ferrule-261215093005.log cannot be written"},
  };
  for (const auto& c : cases) {
    FakeMachine machine;
    machine.SetEnv("ProgramData", "C:\\ProgramData");
    machine.AddFolder("C:\\ProgramData");
    if (c.locked) machine.lockedFiles.insert(ToLower(kFile));
    Platform p = machine.platform();
    App a{p, machine};
    a.settings.logFolder = c.folder;
    ASSERT_TRUE(ProcessStart(a));
    ConnectSequence(a);
    std::vector<std::string> said;
    for (const std::string& line : machine.LogMessages())
      if (line.find("activity log") != std::string::npos) said.push_back(line);
    EXPECT_EQ(said, std::string(c.line).empty() ? std::vector<std::string>{} : std::vector<std::string>{c.line})
        << c.folder;
    EXPECT_EQ(machine.status[0], "Ready...") << c.folder;
    EXPECT_FALSE(machine.HasFile(kFile) && !machine.FileText(kFile).empty()) << c.folder;
  }
}

TEST_F(KeptLogTest, AFileThatStopsTakingLinesIsSaidOnceAndTheWindowGoesOn) {
  Start();
  const std::string kept = m.FileText(kFile);
  m.readOnlyFiles.insert(ToLower(kFile));
  LogLine(app, "first line the disk refuses");
  LogLine(app, "second");
  const std::vector<std::string> log = m.LogMessages();
  EXPECT_EQ(std::vector<std::string>(log.end() - 3, log.end()),
            (std::vector<std::string>{"first line the disk refuses",
                                      std::string("The activity log is no longer kept: ") + kFile + " cannot be written",
                                      "second"}));
  EXPECT_EQ(m.FileText(kFile), kept);
}

}  // namespace
}  // namespace ferrule::testing
