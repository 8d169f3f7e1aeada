// The plan runner on the in-memory machine: a plan is read and checked whole
// before anything runs; its steps run the window's commands; exit codes,
// the verdict lines and the one run at a time.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "common/text.h"
#include "fake/fake_machine.h"
#include "fake/sqlcmd_output.h"
#include "runner/plan.h"
#include "runner/plantext.h"
#include "runner/planrun.h"
#include "runner/runnermain.h"
#include "runner/steps.h"

namespace ferrule::testing {
namespace {

class FakeConsole : public Console {
 public:
  void Out(const std::string& text) override { out += text; }
  void Err(const std::string& text) override { err += text; }
  bool Interactive() override { return interactive; }
  std::optional<std::string> ReadSecret(const std::string& prompt) override {
    prompts.push_back(prompt);
    return secret;
  }
  bool Closing() override { return closing; }
  void RunWritten() override { written.push_back(out); }
  std::string out, err;
  bool interactive = false;
  bool closing = false;  // the console's window is being closed
  std::optional<std::string> secret;
  std::vector<std::string> prompts;
  std::vector<std::string> written;  // standard output as it stood at each RunWritten
};

constexpr char kPlan[] = "C:\\Plans\\plan.txt";

class RunnerTest : public ::testing::Test {
 protected:
  FakeMachine m;
  FakeConsole console;

  void SetUp() override {
    m.SetEnv("programdata", "C:\\ProgramData");
    m.AddFolder("C:\\ProgramData");
  }

  // The activity log the run kept, whole.
  std::string KeptLog() {
    std::string text;
    for (const DirEntry& entry : m.ListFolder("C:\\ProgramData\\Ferrule\\Logs", "*"))
      text += m.FileText("C:\\ProgramData\\Ferrule\\Logs\\" + entry.name);
    return text;
  }

  int Run(std::vector<std::string> arguments) {
    RunnerMachine machine{m, m, m, m, m, m};
    return RunnerMain(machine, console, arguments);
  }
  int RunPlan(const std::string& text, std::vector<std::string> options = {}) {
    m.AddFile(kPlan, text);
    options.push_back(kPlan);
    return Run(options);
  }

  // SQL Server MSSQLSERVER on this machine, answering sqlcmd from `answer`.
  void WithSqlServer() {
    m.AddSqlServerService("MSSQLSERVER", "SQL Server (MSSQLSERVER)", "15.0.4153.1", kServiceRunning);
    m.SetEnv("computername", "DEVBOX");
  }

  // The verdict the summary at the end gives the plan's line.
  std::string Verdict(int line) {
    const std::string start = "  line " + std::to_string(line) + " ";
    for (const std::string& text : Split(console.out, "\n"))
      if (StartsWith(text, start)) {
        const std::size_t gap = text.rfind("  ");
        return gap == std::string::npos ? text : text.substr(gap + 2);
      }
    return "(no verdict line)";
  }

  std::vector<std::string> SqlBatches() {
    std::vector<std::string> batches;
    for (const ProcessCall& call : m.calls)
      if (call.captured && ContainsNoCase(call.commandLine, "sqlcmd") && !EndsWith(call.commandLine, " -?"))
        batches.push_back(call.commandLine);
    return batches;
  }
};

TEST(PlanText, ReadsLinesCommentsQuotesAndTheByteOrderMark) {
  const PlanText text = ReadPlanText(
      "\xEF\xBB\xBF# a demo machine\r\n"
      "\r\n"
      "Copy MiddleTier   id=\"My \"\"demo\"\" #1\" media=C:\\Media  # the server\r\n"
      "  cronus overwrite=yes\n");
  ASSERT_TRUE(text.problems.empty());
  ASSERT_EQ(text.lines.size(), 2u);
  EXPECT_EQ(text.lines[0].number, 3);
  EXPECT_EQ(text.lines[0].step, "Copy MiddleTier");
  const std::vector<std::pair<std::string, std::string>> expected = {{"id", "My \"demo\" #1"},
                                                                      {"media", "C:\\Media"}};
  EXPECT_EQ(text.lines[0].parameters, expected);
  EXPECT_EQ(text.lines[1].number, 4);
  EXPECT_EQ(text.lines[1].step, "cronus");
}

TEST(PlanText, AQuoteLeftOpenIsAProblemOfItsLine) {
  const PlanText text = ReadPlanText("cronus\nCopy MiddleTier id=\"open\n");
  ASSERT_EQ(text.problems.size(), 1u);
  EXPECT_EQ(text.problems[0].first, 2);
}

// What the window would refuse, or what no step takes: the whole plan is
// refused before anything starts, with the file, the line and what is wanted.
TEST_F(RunnerTest, ABadPlanRunsNothingAndSaysWhereAndWhat) {
  struct Case {
    const char* plan;
    const char* message;
  };
  const Case cases[] = {
      {"Instal Cronus database\n", "C:\\Plans\\plan.txt:1: \"Instal Cronus database\" is no step; the steps are: Install from DVD, "},
      {"# first\n\nCopy MiddleTier instnce=x media=C:\\M\n",
       "C:\\Plans\\plan.txt:3: Copy MiddleTier has no parameter \"instnce\"; it takes: sql, auth, login, password-env, id, "
       "credentials, install-to, shortcuts, media, iso, shorten\n"},
      {"cronus media=C:\\M id=\"a|b\"\n", "C:\\Plans\\plan.txt:1: Install Cronus database: database name "},
      {"cronus media=Media\n", "Install Cronus database: media=Media is refused; media takes a full path"},
      {"Install License id=Demo\n", "Install License needs licence=FILE or media"},
      {"start service=\"a\nb\"\n", "plan.txt:1"},
      {"stop\n", "Stop service needs service=NAME"},
      {"cronus media=C:\\M auth=sql\n", "which needs login=NAME"},
      {"middletier credentials=Kerberos media=C:\\M\n", "credentials takes Windows, UserName, NavUserPassword"},
      {"", "the plan names no step"},
      {"delete-database database=Demo\n", "plan.txt:1: Delete Database needs delete=yes on its own line"},
      {"delete-database database=Demo delete=no\n", "delete takes yes: a step that deletes runs only with it"},
      {"delete-users database=Demo\n", "Delete all users from database needs delete=yes on its own line"},
      {"restore file=C:\\Backups\\demo.zip\n", "file takes a backup (.bak), a data file (.mdf) or product data"},
      {"middletier media=C:\\M id=BC_Demo_Company_20261218093005 credentials=NavUserPassword\n",
       "the instance name BC_Demo_Company_20261218093005_UP is 33 characters long, over 30: answer shorten=yes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.plan);
    console = FakeConsole{};
    const int exit = RunPlan(c.plan);
    EXPECT_EQ(exit, kPlanBad);
    EXPECT_NE(console.err.find(c.message), std::string::npos) << console.err;
    EXPECT_TRUE(m.calls.empty());
    EXPECT_TRUE(m.claims.empty());
  }
}

// The exit code is the whole contract of a script: Done only where the effect
// stands (made now or found in place), a code of its own where the machine
// could not be read, never 0 for a step that made nothing.
TEST_F(RunnerTest, VerdictsAndExitCodesSayWhatStandsAfterThePlan) {
  struct Case {
    const char* what;
    const char* plan;
    std::vector<const char*> verdicts;
    int exit;
    const char* result;  // a line the run writes
  };
  const Case cases[] = {
      {"a service running already", "start service=Svc\n", {"Done"}, kPlanDone, "Done: service Svc is running already"},
      {"stopped, then running again", "stop service=Svc\nstart service=Svc\n", {"Done", "Done"}, kPlanDone,
       "Done: service Svc is running"},
      {"a named instance gone already", "deinstall service=MicrosoftDynamicsNAVServer$Gone delete=yes\n", {"Done"},
       kPlanDone, "Done: service MicrosoftDynamicsNAVServer$Gone is not there (gone already), nothing was removed"},
      {"the installation ID's instance gone already", "deinstall id=Gone delete=yes\n", {"Done"}, kPlanDone,
       "Done: no server instance of installation ID Gone is there (gone already), nothing was removed"},
      {"an instance of the ID under another credential type", "deinstall id=Demo delete=yes\n", {"Failed"},
       kPlanFailed, "Demo_UP may be its: name the one to remove with service="},
      {"a service that is no product server", "deinstall service=Svc delete=yes\n", {"Failed"}, kPlanFailed,
       "Failed: service Svc is no server service of the product, nothing was removed"},
      {"a service manager that cannot be read", "Set all NAV services to manual\n", {"Not checked"},
       kPlanNotChecked, "Not checked: the service manager could not be read"},
      {"a disabled service, which the lists leave out", "deinstall service=Off delete=yes\n", {"Failed"}, kPlanFailed,
       "Failed: service Off is there but not listed (disabled?), nothing was removed"},
      {"a disabled instance of the ID under another credential type", "deinstall id=Demo delete=yes\n", {"Failed"},
       kPlanFailed, "Demo_UP may be its: name the one to remove with service="},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    console = FakeConsole{};
    m.services.clear();
    m.serviceManagerOpens = std::string(c.what) != "a service manager that cannot be read";
    m.AddService("Svc", kServiceRunning);
    m.SetRegString("SYSTEM\\CurrentControlSet\\Services\\Svc", "Start", "3");
    m.AddService("MicrosoftDynamicsNAVServer$Demo_UP", kServiceRunning);
    const bool disabled = StartsWith(c.what, "a disabled");
    m.AddService("Off", kServiceStopped);
    m.SetRegString("SYSTEM\\CurrentControlSet\\Services\\Off", "Start", "4");
    m.SetRegString("SYSTEM\\CurrentControlSet\\Services\\MicrosoftDynamicsNAVServer$Demo_UP", "Start",
                   disabled ? "4" : "2");
    m.SetRegString("SYSTEM\\CurrentControlSet\\Services\\MicrosoftDynamicsNAVServer$Demo_UP", "ImagePath",
                   "\"C:\\NAV\\Service\\Microsoft.Dynamics.Nav.Server.exe\" $Demo_UP");
    EXPECT_EQ(RunPlan(c.plan), c.exit) << console.out;
    for (std::size_t i = 0; i < c.verdicts.size(); ++i) EXPECT_EQ(Verdict(static_cast<int>(i) + 1), c.verdicts[i]);
    EXPECT_NE(console.out.find(c.result), std::string::npos) << console.out;
  }
}

// What a deleting step works on is named on its line: a database= or
// service= of an earlier step is not its target, nor its own the next step's.
TEST_F(RunnerTest, ADeletingStepWorksOnWhatItsOwnLineNames) {
  const PlanText text = ReadPlanText(
      "simple-recovery database=CRONUS\n"
      "delete-database id=TEMP delete=yes\n"
      "stop service=Svc\n"
      "deinstall delete=yes\n"
      "delete-users database=Old delete=yes\n"
      "add-user\n");
  struct : LogSink {
    void Line(const std::string&) override {}
    void Lines(const std::vector<std::string>&) override {}
    void TonedLine(const std::string&, LogTone) override {}
    void Status(int, const std::string&) override {}
  } log;
  Platform platform = m.platform();
  CommandRun run;
  MachineTools tools;
  Host host{platform, log, run, tools};
  Plan plan;
  ASSERT_TRUE(CheckPlan(host, "plan.txt", text, plan).empty());
  ASSERT_EQ(plan.steps.size(), 6u);
  EXPECT_EQ(plan.steps[1].form.count("database"), 0u) << "CRONUS is not the deletion's database";
  EXPECT_EQ(plan.steps[1].form.at("id"), "TEMP");
  EXPECT_EQ(plan.steps[3].form.count("service"), 0u) << "the stopped service is not the one deinstalled";
  EXPECT_EQ(plan.steps[4].form.at("database"), "Old");
  EXPECT_EQ(plan.steps[5].form.at("database"), "CRONUS") << "the deletion's own database stays with it";
}

TEST_F(RunnerTest, AStepThatFailsStopsThePlanUnlessToldToGoOn) {
  // No SQL Server on this machine: the database steps cannot run.
  const std::string plan = "simple-recovery database=Demo\nDelete all users from database database=Demo delete=yes\n";
  EXPECT_EQ(RunPlan(plan), kPlanFailed);
  EXPECT_NE(console.out.find("Failed: "), std::string::npos) << console.out;
  EXPECT_EQ(Verdict(1), "Failed") << console.out;
  EXPECT_EQ(Verdict(2), "not run") << console.out;
  EXPECT_EQ(m.claimsHeld, 0) << "the claim is let go at the end";

  console = FakeConsole{};
  EXPECT_EQ(RunPlan(plan, {"--keep-going"}), kPlanFailed);
  EXPECT_EQ(Verdict(2), "Failed") << console.out;
}

TEST_F(RunnerTest, NotElevatedOrAnotherRunRunsNothing) {
  m.admin = false;
  EXPECT_EQ(RunPlan("Set all NAV services to manual\n"), kPlanNotElevated);
  EXPECT_NE(console.err.find("elevated prompt"), std::string::npos) << console.err;
  EXPECT_TRUE(m.calls.empty());
  EXPECT_TRUE(m.claims.empty());

  m.admin = true;
  console = FakeConsole{};
  std::string holder;
  const std::unique_ptr<RunClaim> window = m.ClaimOnlyRun("the Ferrule window", &holder);
  ASSERT_TRUE(window);
  EXPECT_EQ(RunPlan("Set all NAV services to manual\n"), kPlanOtherRun);
  EXPECT_NE(console.err.find("Ferrule runs already on this machine: the Ferrule window"), std::string::npos)
      << console.err;
  EXPECT_TRUE(m.calls.empty());
}

TEST_F(RunnerTest, CtrlCBeforeAStepEndsThePlanThere) {
  m.endRequests = 1;
  EXPECT_EQ(RunPlan("Set all NAV services to manual\nSet all NAV services to manual\n"), kPlanCut);
  EXPECT_NE(console.out.find("Cut by Ctrl+C before step Set all NAV services to manual (line 1)"), std::string::npos)
      << console.out;
  EXPECT_EQ(Verdict(1), "not run") << console.out;
  EXPECT_EQ(Verdict(2), "not run") << console.out;
  EXPECT_TRUE(m.calls.empty());
}

// Ctrl+C, or closing the console, in the middle of a step: the wait that runs
// (here for a service that takes a minute to stop) is ended as the window's
// end button ends it, the step is cut and no later one runs; the log says
// what cut it, and the verdicts are written before a close lets the process go.
TEST_F(RunnerTest, CtrlCOrAClosedConsoleInAStepEndsWhatRunsAndTheVerdictsAreWrittenFirst) {
  const struct {
    bool closing;
    const char* cut;
  } cases[] = {{false, "Cut by Ctrl+C: step Stop service (line 1)"},
               {true, "Cut by closing the console: step Stop service (line 1)"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cut);
    console = FakeConsole{};
    m.services.clear();
    m.AddService("Svc", kServiceRunning, 60000);
    m.SetRegString("SYSTEM\\CurrentControlSet\\Services\\Svc", "Start", "3");
    bool signalled = false;
    std::uint64_t at = 0;
    m.onDrain = [&] {
      if (signalled) return;
      signalled = true;
      at = m.tick;
      console.closing = c.closing;
      ++m.endRequests;
    };
    EXPECT_EQ(RunPlan("stop service=Svc\nstart service=Svc\n"), kPlanCut) << console.out;
    m.onDrain = nullptr;
    EXPECT_TRUE(signalled) << "the wait visits the queue";
    EXPECT_NE(console.out.find("Ended by the user: the wait for service Svc (Stopping Svc)"), std::string::npos)
        << console.out;
    EXPECT_NE(console.out.find(c.cut), std::string::npos) << console.out;
    EXPECT_EQ(Verdict(1), "cut") << console.out;
    EXPECT_EQ(Verdict(2), "not run") << console.out;
    EXPECT_LE(m.tick - at, 100u) << "ended at the next visit, not after the wait's looks";
    ASSERT_EQ(console.written.size(), 1u);
    EXPECT_EQ(console.written[0], console.out) << "the verdicts are out before a close lets the process end";
    EXPECT_NE(KeptLog().find(c.cut), std::string::npos) << "the kept log says what cut the plan";
  }
}

// A close that comes after the last step cuts nothing; the log says it came.
TEST_F(RunnerTest, AConsoleClosedAfterTheLastStepIsSaid) {
  console.closing = true;
  EXPECT_EQ(RunPlan("Set all NAV services to manual\n"), kPlanDone) << console.out;
  EXPECT_NE(console.out.find("The console was closed after the last step"), std::string::npos) << console.out;
  EXPECT_EQ(console.written.size(), 1u);
}

// A script reads the report's JSON from standard output: the log and the
// verdicts go to standard error then. The service manager of this machine
// lists no service, which the report and its exit code say.
TEST_F(RunnerTest, TheReportAsJsonIsAloneOnStandardOutput) {
  EXPECT_EQ(Run({"report", "--json"}), kPlanNotChecked) << console.err;
  ASSERT_FALSE(console.out.empty());
  EXPECT_EQ(console.out.front(), '{') << console.out;
  EXPECT_EQ(console.out.find("\n"), console.out.size() - 1) << "one line of JSON: " << console.out;
  EXPECT_NE(console.err.find("Plan report: 1 steps"), std::string::npos) << console.err;

  console = FakeConsole{};
  EXPECT_EQ(Run({"report"}), kPlanNotChecked);
  EXPECT_NE(console.out.find("Plan report: 1 steps"), std::string::npos) << "the text report keeps its log";
}

// The password comes from the variable the plan names and goes to sqlcmd in
// its own environment only: not on a command line, not in a file, not on the
// console, not in the kept log.
TEST_F(RunnerTest, TheSqlPasswordReachesOnlySqlcmdsEnvironment) {
  WithSqlServer();
  const std::string password = "Pw-4711-secret";
  m.SetEnv("FERRULE_SQL_PW", password);
  m.onProcess = [](const ProcessCall& call) {
    if (ContainsNoCase(call.commandLine, "sqlcmd") && ContainsNoCase(call.commandLine, "@@ServiceName"))
      return ProcessBehaviour{true, SqlTableOutput({{"", 128}}, {{"MSSQLSERVER"}})};
    return ProcessBehaviour{true, ""};
  };
  RunPlan("simple-recovery sql=DEVBOX auth=sql login=sa password-env=FERRULE_SQL_PW database=Demo\n");
  bool handed = false;
  for (const ProcessCall& call : m.calls) {
    EXPECT_EQ(call.commandLine.find(password), std::string::npos) << call.commandLine;
    for (const auto& [name, value] : call.extra) handed = handed || (name == "SQLCMDPASSWORD" && value == password);
  }
  EXPECT_TRUE(handed) << "sqlcmd gets the password in its environment";
  EXPECT_EQ(console.out.find(password), std::string::npos);
  EXPECT_EQ(console.err.find(password), std::string::npos);
  for (const auto& [path, bytes] : m.writes) EXPECT_EQ(bytes.find(password), std::string::npos) << path;
  EXPECT_TRUE(console.prompts.empty());
  const std::string kept = KeptLog();
  EXPECT_NE(kept.find("Step Set recovery to simple, shrink logfile"), std::string::npos) << "the log is kept";
  EXPECT_EQ(kept.find(password), std::string::npos);
}

// The report reads each running instance with one sqlcmd of its own: the
// search for a default server that other steps need is no part of it.
TEST_F(RunnerTest, TheReportStartsNoSqlcmdBeyondItsOwnRead) {
  WithSqlServer();
  Run({"report"});
  const std::vector<std::string> batches = SqlBatches();
  ASSERT_EQ(batches.size(), 1u) << (batches.empty() ? "" : batches.front());
  EXPECT_EQ(batches.front().find("@@ServiceName"), std::string::npos) << batches.front();
  EXPECT_NE(console.out.find("MSSQLSERVER"), std::string::npos) << "the report names the instance";
}

// A plan's report step logs in as the plan says: with its SQL login, the
// password in sqlcmd's environment only.
TEST_F(RunnerTest, TheReportStepLogsInWithThePlansLogin) {
  WithSqlServer();
  m.SetEnv("REPORT_PW", "report-secret");
  RunPlan("report auth=sql login=reader password-env=REPORT_PW\n");
  bool asReader = false;
  for (const ProcessCall& call : m.calls)
    if (call.captured && ContainsNoCase(call.commandLine, "sqlcmd") && !EndsWith(call.commandLine, " -?")) {
      EXPECT_NE(call.commandLine.find("-U \"reader\""), std::string::npos) << call.commandLine;
      EXPECT_EQ(call.commandLine.find("report-secret"), std::string::npos);
      for (const auto& [name, value] : call.extra) asReader = asReader || (name == "SQLCMDPASSWORD" && value == "report-secret");
    }
  EXPECT_TRUE(asReader);
  EXPECT_EQ(console.out.find("report-secret"), std::string::npos);
}

TEST_F(RunnerTest, APasswordNotInThePlanIsAskedUnseenOnAConsole) {
  WithSqlServer();
  console.interactive = true;
  console.secret = "typed-secret";
  RunPlan("simple-recovery sql=DEVBOX auth=sql login=sa database=Demo\nsimple-recovery database=Other\n");
  EXPECT_EQ(console.prompts.size(), 1u) << "asked once for the run";
  bool handed = false;
  for (const ProcessCall& call : m.calls)
    for (const auto& [name, value] : call.extra) handed = handed || (name == "SQLCMDPASSWORD" && value == "typed-secret");
  EXPECT_TRUE(handed);
  EXPECT_EQ(console.out.find("typed-secret"), std::string::npos);
}

// --check walks the plan as the run would: a service the plan's own
// MiddleTier step makes is there by the time a later step names it; media
// without a setup program hold nothing to install.
TEST_F(RunnerTest, TheCheckKnowsWhatTheEarlierStepsMake) {
  m.AddFolder("C:\\Media\\Empty");
  m.AddFolder("C:\\Media\\BC14");
  m.AddFile("C:\\Media\\BC14\\setup.exe");
  struct Case {
    const char* plan;
    const char* problem;  // "" when the check finds none
  };
  const Case cases[] = {
      {"middletier media=C:\\Media\\BC14 id=Demo\nstop service=MicrosoftDynamicsNAVServer$Demo\n", ""},
      {"stop service=MicrosoftDynamicsNAVServer$Demo\nmiddletier media=C:\\Media\\BC14 id=Demo\n",
       "plan.txt:1: Stop service: the service MicrosoftDynamicsNAVServer$Demo is not there"},
      {"install media=C:\\Media\\Empty\n",
       "plan.txt:1: Install from DVD: the media folder C:\\Media\\Empty holds no setup.exe: no product to install"},
      {"install media=C:\\Media\\BC14\n", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.plan);
    console = FakeConsole{};
    const int exit = RunPlan(c.plan, {"--check"});
    if (*c.problem) {
      EXPECT_EQ(exit, kPlanFailed);
      EXPECT_NE(console.out.find(c.problem), std::string::npos) << console.out;
    } else {
      EXPECT_EQ(console.out.find("is not there"), std::string::npos) << console.out;
      EXPECT_EQ(console.out.find("holds no setup.exe"), std::string::npos) << console.out;
    }
  }
}

// --check looks for the default SQL Server once for the whole plan, not once a step.
TEST_F(RunnerTest, TheCheckLooksForTheDefaultServerOnce) {
  WithSqlServer();
  m.onProcess = [](const ProcessCall& call) {
    if (ContainsNoCase(call.commandLine, "@@ServiceName"))
      return ProcessBehaviour{true, SqlTableOutput({{"", 128}}, {{"MSSQLSERVER"}})};
    return ProcessBehaviour{true, ""};
  };
  auto lookups = [&](const std::string& plan) {
    m.calls.clear();
    RunPlan(plan, {"--check"});
    int n = 0;
    for (const ProcessCall& call : m.calls) n += ContainsNoCase(call.commandLine, "@@ServiceName") ? 1 : 0;
    return n;
  };
  const int oneStep = lookups("simple-recovery database=A\n");
  EXPECT_GT(oneStep, 0);
  EXPECT_EQ(lookups("simple-recovery database=A\nsimple-recovery database=B\ndelete-users database=A delete=yes\n"), oneStep)
      << console.out;
}

// The README's table of steps is the program's: each step with its
// parameters, as --help lists them.
TEST(PlanSteps, TheReadmeTableIsTheProgramsTable) {
  std::ifstream file(std::string(FERRULE_SOURCE_DIR) + "/README.md", std::ios::binary);
  std::stringstream readme;
  readme << file.rdbuf();
  const std::string text = readme.str();
  for (const StepDefinition& step : PlanSteps()) {
    SCOPED_TRACE(step.caption);
    std::string row = "| " + step.caption + " | " + step.shortName + " | " +
                      (step.takes.empty() ? std::string("nothing") : Joined(step.takes, ", ")) + " |";
    EXPECT_NE(text.find(row), std::string::npos) << "README lacks the row " << row;
  }
  for (const PlanParameter& parameter : PlanParameters()) {
    const std::string row = "| " + parameter.name + " | " + parameter.values + " |";
    EXPECT_NE(text.find(row), std::string::npos) << "README lacks the row " << row;
  }
}

}  // namespace
}  // namespace ferrule::testing
