// The waits for a service's state on the in-memory machine: the window's
// queue is visited all through them (counted against the fake clock), they
// end on the state, after their looks with the caller's message, or on the
// user's end request; a look the manager does not answer stays one question.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "fake/app_fixture.h"
#include "services/removal.h"
#include "shell/layout.h"
#include "sysaccess/process.h"
#include "sysaccess/result.h"
#include "sysaccess/services.h"

namespace ferrule::testing {
namespace {

constexpr char kCommonWords[] =
    "The step it runs stops where it is; what it has done so far stays, and the command checks what stands.";

class ServiceWaitTest : public AppTest {
 protected:
  void SetUp() override {
    Start();
    BeginCommand(app);
    SetStatus(app, kStatusActivity, "Stopping Svc");
    m.onDrain = [this] {
      visits.push_back(m.tick);
      quitDuring.emplace_back(m.control(kQuit).text);
      if (onVisit) onVisit();
    };
  }

  // Starts the clock of a wait: the visits from here on are the wait's.
  void Begin() {
    visits.clear();
    quitDuring.clear();
    start = m.tick;
  }
  std::uint64_t Elapsed() const { return m.tick - start; }
  // The longest stretch without a visit, from the wait's start to its end.
  std::uint64_t LongestGap() const {
    std::uint64_t longest = 0, last = start;
    for (std::uint64_t at : visits) {
      longest = std::max(longest, at - last);
      last = at;
    }
    return std::max(longest, m.tick - last);
  }
  int Logged(const std::string& line) const {
    const std::vector<std::string> log = m.LogMessages();
    return static_cast<int>(std::count(log.begin(), log.end(), line));
  }

  std::uint64_t start = 0;
  std::vector<std::uint64_t> visits;
  std::vector<std::string> quitDuring;
  std::function<void()> onVisit;
};

// A service still stopping at a look does not count as stopped; one that
// never stops ends the wait after its looks, with the caller's message.
TEST_F(ServiceWaitTest, AWaitVisitsTheWindowThroughoutAndEndsOnTheStateOrAfterItsLooks) {
  const struct {
    int stopMs;
    int looks;
    bool reached;
    std::uint64_t elapsed;
    int asked;
  } cases[] = {
      {0, 5, true, 1000, 1},
      {3500, 5, true, 4000, 4},
      {4000, 5, true, 4000, 4},
      {60000, 5, false, 6000, 5},
      {60000, 10, false, 11000, 10},
  };
  const std::string message = "No confirmation of stopped service received";
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.stopMs) + " ms to stop, " + std::to_string(c.looks) + " looks");
    m.services.clear();
    m.AddService("Svc", kServiceRunning, c.stopMs);
    m.statesAsked = 0;
    m.logLines.clear();
    m.statusHistory[1].clear();
    ASSERT_TRUE(RequestServiceStop(app, "Svc"));
    Begin();
    EXPECT_EQ(WaitForServiceState(app, "Svc", kServiceStopped, c.looks, message), c.reached);
    EXPECT_EQ(Elapsed(), c.elapsed);
    EXPECT_EQ(m.statesAsked, c.asked) << "one look a second";
    EXPECT_EQ(Logged(message), c.reached ? 0 : 1);
    EXPECT_LE(LongestGap(), 100u) << "the window's queue is visited at least every 100 ms";
    EXPECT_GE(visits.size(), static_cast<size_t>(c.elapsed / 100)) << "visited all through the wait";
    EXPECT_TRUE(std::all_of(quitDuring.begin(), quitDuring.end(), [](const std::string& t) { return t == "Cancel"; }))
        << "the user may end the wait";
    EXPECT_EQ(m.control(kQuit).text, "Quit");
    const std::vector<std::string>& blink = m.statusHistory[1];
    EXPECT_NE(std::find(blink.begin(), blink.end(), "Working"), blink.end());
    EXPECT_EQ(m.status[1], "");
  }
}

TEST_F(ServiceWaitTest, TheStatusBarNamesTheWaitAndItsTime) {
  m.AddService("Svc", kServiceRunning, 2500);
  RequestServiceStop(app, "Svc");
  WaitForServiceState(app, "Svc", kServiceStopped, 5, "not stopped");
  const std::vector<std::string>& status = m.statusHistory[0];
  for (const char* shown : {"Stopping Svc: the wait for service Svc, 0 s", "Stopping Svc: the wait for service Svc, 2 s"})
    EXPECT_NE(std::find(status.begin(), status.end(), shown), status.end()) << shown;
  EXPECT_EQ(m.status[0], "Stopping Svc");
}

// Ending a wait is asked as ending a program is; once ended, the command's
// later programs and waits are held until its check.
TEST_F(ServiceWaitTest, TheUserEndsAWaitAsARunningProgram) {
  std::vector<std::string> started;
  m.onProcess = [&](const ProcessCall& call) {
    started.push_back(call.parameters);
    return ProcessBehaviour{true, "", 0};
  };
  const struct {
    MsgAnswer answer;
    bool ended;
    std::uint64_t elapsed;
  } cases[] = {{MsgAnswer::No, false, 3000}, {MsgAnswer::Yes, true, 1500}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ended ? "Yes" : "No");
    BeginCommand(app);
    SetStatus(app, kStatusActivity, "Stopping Svc");
    m.services.clear();
    m.AddService("Svc", kServiceRunning, 2500);
    m.messages.clear();
    m.logLines.clear();
    started.clear();
    m.messageAnswers.push_back(c.answer);
    RequestServiceStop(app, "Svc");
    Begin();
    bool asked = false;
    onVisit = [&] {
      if (asked || m.tick < start + 1500) return;
      asked = true;
      ++m.endRequests;
    };
    EXPECT_EQ(WaitForServiceState(app, "Svc", kServiceStopped, 5, "not stopped"), !c.ended);
    onVisit = nullptr;
    EXPECT_EQ(Elapsed(), c.elapsed);
    ASSERT_EQ(m.messages.size(), 1u);
    EXPECT_EQ(m.messages[0].caption, "End the wait for service Svc");
    EXPECT_EQ(m.messages[0].text,
              std::string("End the wait for service Svc now?\r\nIt runs for: Stopping Svc\r\n") + kCommonWords);
    EXPECT_EQ(Logged("Ended by the user: the wait for service Svc (Stopping Svc)"), c.ended ? 1 : 0);

    // What the command does next.
    const std::uint64_t before = m.tick;
    EXPECT_EQ(WaitForServiceState(app, "Svc", kServiceRunning, 5, "not started"), false);
    EXPECT_EQ(m.tick - before, c.ended ? 0u : 6000u) << "a later wait of an ended command waits not";
    EXPECT_EQ(Logged("Not waited for service Svc, the command was ended by the user"), c.ended ? 1 : 0);
    ShellRunAndWait(app, "C:\\windows\\system32\\cmd.exe", "/c SC start Svc");
    EXPECT_EQ(started.size(), c.ended ? 0u : 1u);
    const CheckResult result = EndedResult(app, Done("service Svc is stopped"));
    EXPECT_EQ(result.outcome, c.ended ? Outcome::Failed : Outcome::Done);
    if (c.ended)
      EXPECT_EQ(result.text, "ended by the user during the wait for service Svc (Stopping Svc); service Svc is stopped");
  }
}

// A manager that does not answer within the bound: the look counts as "not
// yet", said once, and the next look waits for the answer to the same
// question; the window is visited while the question is open.
TEST_F(ServiceWaitTest, ALookWithoutAnAnswerIsNotYetAndTheNextLookWaitsForTheSameAnswer) {
  const std::string notYet = "The service manager has not answered within 1 s about service Svc; the wait looks again";
  const struct {
    int answerMs;
    bool reached;
    std::uint64_t elapsed;
  } cases[] = {
      // Asked at 1 s, no answer by 2 s, a pause, the answer at 3.5 s.
      {2500, true, 3500},
      // Never answers: each of the 3 looks waits its second for the one question.
      {1000000, false, 3 * 2000 + 1000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answerMs);
    m.services.clear();
    m.AddService("Svc", kServiceStopped);
    m.answerMs = c.answerMs;
    m.statesAsked = 0;
    m.logLines.clear();
    Begin();
    EXPECT_EQ(WaitForServiceState(app, "Svc", kServiceStopped, 3, "not stopped"), c.reached);
    EXPECT_EQ(Elapsed(), c.elapsed);
    EXPECT_EQ(m.statesAsked, 1) << "one question while it is open";
    EXPECT_EQ(Logged(notYet), 1);
    EXPECT_EQ(Logged("not stopped"), c.reached ? 0 : 1);
    EXPECT_LE(LongestGap(), 100u);
  }
}

TEST_F(ServiceWaitTest, StopAndDeleteServiceWaitsAsTheOtherWaitsDo) {
  m.AddService("Slow", kServiceRunning, 2200);
  Begin();
  EXPECT_TRUE(StopAndDeleteService(app, "Slow"));
  EXPECT_EQ(Elapsed(), 2500u) << "looks at once, then every half second";
  EXPECT_EQ(m.FindService("Slow"), nullptr);
  EXPECT_LE(LongestGap(), 100u);

  m.AddService("Held", kServiceRunning, 60000);
  m.messageAnswers.push_back(MsgAnswer::Yes);
  onVisit = [&] { m.endRequests = m.endRequests || m.tick >= start + 1000 ? 1 : 0; };
  Begin();
  EXPECT_FALSE(StopAndDeleteService(app, "Held"));
  onVisit = nullptr;
  EXPECT_EQ(Elapsed(), 1000u);
  EXPECT_NE(m.FindService("Held"), nullptr);
  EXPECT_EQ(Logged("Service Held not deleted: the wait for its stop was ended by the user"), 1);
}

// The pause before the services start keeps the window alive but offers no
// end of its own: a request that comes meanwhile is the next program's.
TEST_F(ServiceWaitTest, APauseForTheServicesVisitsTheWindowAndLeavesTheEndRequestForTheNextProgram) {
  onVisit = [&] { m.endRequests = 1; };
  Begin();
  PauseForServices(app, 1000);
  EXPECT_EQ(Elapsed(), 1000u);
  EXPECT_LE(LongestGap(), 100u);
  EXPECT_EQ(m.endRequests, 1);
  EXPECT_TRUE(m.messages.empty());
  EXPECT_TRUE(std::all_of(quitDuring.begin(), quitDuring.end(), [](const std::string& t) { return t == "Quit"; }));
}

}  // namespace
}  // namespace ferrule::testing
