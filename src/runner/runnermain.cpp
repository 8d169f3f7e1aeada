#include "runner/runnermain.h"

#include <memory>
#include <optional>

#include "common/settings.h"
#include "common/text.h"
#include "runner/consolelog.h"
#include "runner/plan.h"
#include "runner/planrun.h"
#include "sysaccess/folders.h"
#include "sysaccess/encodings.h"
#include "sysaccess/keptlog.h"
#include "sysaccess/versioninfo.h"

namespace ferrule {

namespace {

const char kUsage[] =
    "Usage: ferrule-run [--keep-going] PLAN     runs the plan's steps in order\n"
    "       ferrule-run --check PLAN            reads the plan and the machine, changes nothing\n"
    "       ferrule-run report [--json]         what is on this machine\n"
    "       ferrule-run --help | --version\n"
    "\n"
    "A plan is a text file (UTF-8, CR LF or LF): one step a line, \"#\" comments, blank lines. A step is\n"
    "named as its button is captioned in the window, or by its short name, followed by name=value\n"
    "parameters. Values of the form hold for the following steps until set again; a question the plan\n"
    "does not answer gets the safe answer; a step that deletes names its target on its own line and runs\n"
    "only with delete=yes. Exit codes: 0 every step done (made now or found in place), 1 a step failed,\n"
    "2 a bad plan, 3 not elevated, 4 another Ferrule runs, 5 no step failed but one could not be\n"
    "checked, 130 Ctrl+C.\n";

struct Arguments {
  bool help = false, version = false, check = false, keepGoing = false, report = false, json = false;
  std::string plan;
  std::string wrong;  // what is wrong with the command line
};

Arguments Read(const std::vector<std::string>& arguments) {
  Arguments a;
  for (const std::string& arg : arguments) {
    if (arg == "--help" || arg == "-h" || arg == "/?") a.help = true;
    else if (arg == "--version") a.version = true;
    else if (arg == "--check") a.check = true;
    else if (arg == "--keep-going") a.keepGoing = true;
    else if (arg == "--json") a.json = true;
    else if (StartsWith(arg, "-")) a.wrong = "unknown option " + arg;
    else if (a.plan.empty() && !a.report && arg == "report") a.report = true;
    else if (a.plan.empty() && !a.report) a.plan = arg;
    else a.wrong = "one plan at a time: " + arg;
  }
  if (a.wrong.empty() && !a.help && !a.version && !a.report && a.plan.empty()) a.wrong = "no plan is named";
  if (a.wrong.empty() && a.json && !a.report) a.wrong = "--json belongs to report";
  return a;
}

// The one-line texts a plan run writes beside its log: on standard error.
void Say(Console& console, const std::string& text) { console.Err("ferrule-run: " + text + "\n"); }

}  // namespace

int RunnerMain(RunnerMachine machine, Console& console, const std::vector<std::string>& arguments) {
  ConsoleLog log(machine.sys, machine.fs, console);
  PlanDialogs dialogs(log);
  Platform platform{machine.sys, machine.reg, machine.fs, machine.proc, machine.svc, dialogs, machine.waits};
  CommandRun run;
  MachineTools tools;
  Host host{platform, log, run, tools};

  const Arguments args = Read(arguments);
  if (!args.wrong.empty()) {
    Say(console, args.wrong);
    console.Err(kUsage);
    return kPlanBad;
  }
  const std::string exe = machine.sys.ExecutablePath();
  if (args.help) {
    console.Out(std::string(kUsage) + "\n" + StepsHelp());
    return kPlanDone;
  }
  if (args.version) {
    console.Out("ferrule-run " + ReadFileVersionInfo(host, exe, kFileVersion, false) + "\n");
    return kPlanDone;
  }

  // The plan is read and checked whole before anything else happens.
  PlanText text;
  std::string file = args.plan;
  if (args.report) {
    file = "report";
    PlanLine line{1, "report", {}};
    if (args.json) line.parameters.emplace_back("json", "yes");
    text.lines.push_back(line);
  } else {
    const std::optional<std::string> bytes = machine.fs.ReadFile(args.plan);
    if (!bytes) {
      Say(console, "the plan " + args.plan + " cannot be read");
      return kPlanBad;
    }
    text = ReadPlanText(*bytes);
  }
  Plan plan;
  const std::vector<std::string> problems = CheckPlan(host, file, text, plan);
  for (const std::string& problem : problems) console.Err(problem + "\n");
  if (!problems.empty()) return kPlanBad;

  if (args.check) {
    const std::vector<std::string> missing = CheckMachineForPlan(host, console, plan);
    for (const std::string& problem : missing) console.Out(problem + "\n");
    for (const std::string& warning : PlanWarnings(plan)) console.Out("warning: " + warning + "\n");
    console.Out(file + ": " + std::to_string(plan.steps.size()) + " steps, " +
                (missing.empty() ? std::string("ready to run") : "the machine lacks what the plan needs") + "\n");
    return missing.empty() ? kPlanDone : kPlanFailed;
  }

  // A console run does not restart itself elevated: its caller chose the prompt.
  if (!machine.sys.IsAdmin()) {
    Say(console, "run it from an elevated prompt (Run as administrator); it does not restart itself");
    return kPlanNotElevated;
  }
  std::string holder;
  const std::unique_ptr<RunClaim> claim = machine.sys.ClaimOnlyRun("the plan " + file, &holder);
  if (!claim) {
    Say(console, "Ferrule runs already on this machine: " + holder + "; only one Ferrule can run at a time");
    return kPlanOtherRun;
  }

  // With --json standard output holds the report alone.
  if (args.json) log.ToStandardError();
  Settings settings;
  if (const std::optional<std::string> ini = machine.fs.ReadFile(StartFolder(host) + "ferrule.ini"))
    settings.Apply(DecodeEditedText(machine.sys, *ini));
  const std::string startId = FormatStartId(machine.sys.Now());
  log.Kept().Hold();
  LogLine(host, "Started from: " + StartFolder(host));
  LogLine(host, "Plan " + file + ": " + std::to_string(plan.steps.size()) + " steps");
  const std::string kept = KeepActivityLog(machine.sys, log.Kept(), settings, startId);
  if (!kept.empty()) LogLine(host, kept);

  std::vector<StepVerdict> verdicts;
  const int exit = RunPlan(host, console, plan, settings, startId, PlanOptions{args.keepGoing}, verdicts);
  if (args.json) console.Err(VerdictLines(file, verdicts));
  else console.Out(VerdictLines(file, verdicts));
  // A close of the console waited for these lines.
  console.RunWritten();
  return exit;
}

}  // namespace ferrule
