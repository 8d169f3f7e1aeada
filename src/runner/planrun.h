// Running a plan: each step the window's own command on a request made of
// the plan's values, its checked result, and one verdict a step at the end.
#pragma once

#include <string>
#include <vector>

#include "common/settings.h"
#include "platform/console.h"
#include "runner/plan.h"
#include "sysaccess/host.h"

namespace ferrule {

// What ferrule-run ends with.
enum PlanExit : int {
  kPlanDone = 0,        // every step Done: its effect stands, made now or found in place
  kPlanFailed = 1,      // a step Failed (or, with --check, the machine lacks what the plan needs)
  kPlanBad = 2,         // the plan or the command line is wrong; nothing ran
  kPlanNotElevated = 3, // started without administrative rights
  kPlanOtherRun = 4,    // another Ferrule runs on this machine
  kPlanNotChecked = 5,  // no step failed, but the machine could not be read after one
  kPlanCut = 130,       // Ctrl+C (or closing the console) ended a step
};

struct PlanOptions {
  bool keepGoing = false;  // a failed step does not stop the plan
};

// The verdict of one step, for the lines at the end.
struct StepVerdict {
  int line = 0;
  std::string caption;
  std::string verdict;  // "Done", "Failed", "Not checked", "not run", "cut"
};

// What the machine lacks of what the plan needs (SQL Server answering, media,
// files, services, the password); each as "file:line: what". Changes nothing.
std::vector<std::string> CheckMachineForPlan(Host& host, Console& console, const Plan& plan);

// Runs the steps in order on the host whose run the caller has begun; the
// verdicts go into verdicts, the exit code comes back. Ctrl+C, or closing the
// console, ends the program that runs (as the window's end button does) and
// the plan after that step.
int RunPlan(Host& host, Console& console, const Plan& plan, const Settings& settings, const std::string& startId,
            const PlanOptions& options, std::vector<StepVerdict>& verdicts);

// "Plan FILE:", then a line for each step: its line, its caption, its verdict.
std::string VerdictLines(const std::string& file, const std::vector<StepVerdict>& verdicts);

}  // namespace ferrule
