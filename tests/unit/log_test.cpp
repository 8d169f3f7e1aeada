#include <gtest/gtest.h>

#include "fake/app_fixture.h"
#include "shell/busy.h"
#include "shell/log.h"

namespace ferrule::testing {
namespace {

class LogTest : public AppTest {};

TEST_F(LogTest, LinesCarryTheTimestampAndTheTextUnchanged) {
  Start();
  BeginBusy(app);  // a disabled log still takes lines
  LogLine(app, "");
  LogLine(app, "Executing:\r\nline 1\r\nline 2\r\nline 3");
  EXPECT_EQ(m.logLines[m.logLines.size() - 2], "2026/12/15 09:30:05 ");
  EXPECT_EQ(m.logLines.back(), "2026/12/15 09:30:05 Executing:\r\nline 1\r\nline 2\r\nline 3");
}

TEST_F(LogTest, ABlockIsOneInsertionWithEveryLineStamped) {
  Start();
  const int before = m.logInsertions;
  const std::size_t entries = m.logLines.size();
  LogLines(app, {"first", "", "third"});
  LogLines(app, {});
  EXPECT_EQ(m.logInsertions, before + 1);
  const std::string block = "2026/12/15 09:30:05 first\r\n2026/12/15 09:30:05 \r\n2026/12/15 09:30:05 third\r\n";
  EXPECT_EQ(m.logText.substr(m.logText.size() - block.size()), block);
  EXPECT_EQ(m.logLines.size(), entries + 3);
}

}  // namespace
}  // namespace ferrule::testing
