// The steps a plan may name and the parameters they take: one table, which
// the plan's check, --help and the README's table are made from.
#pragma once

#include <string>
#include <vector>

namespace ferrule {

enum class StepKind {
  InstallFromDvd,
  InstallCronus,
  RestoreDatabase,
  InstallXp,
  CopyClassicClient,
  CopyRtc,
  CopyMiddleTier,
  CopyWebClient,
  InstallLicense,
  InstallExtensions,
  InstallVsCode,
  StartService,
  StopService,
  DeinstallService,
  ServicesToManual,
  DeleteDatabase,
  RecoverySimple,
  AddWindowsUser,
  DeleteAllUsers,
  Report,
};

// A parameter: the form's values hold for the following steps until they
// are set again, as the window's form holds them; a step's own parameters
// (its answers and files) hold for that step only.
struct PlanParameter {
  std::string name;
  std::string values;   // what it takes, for --help
  std::string meaning;  // what it is
  bool holds = false;   // a value of the form
  bool repeats = false; // may be given more than once (a list)
};

struct StepDefinition {
  StepKind kind;
  std::string caption;    // as its button is captioned in the window
  std::string shortName;
  std::string what;
  std::vector<std::string> takes;  // the parameters it reads, those of the form first
  std::vector<std::string> needs;  // those that must be given by then (in the step or before it)
  // Deletes what it names: the database or service it works on is named on
  // its own line (never left over from another step), and it runs only with
  // delete=yes on that line.
  bool removes = false;
};

const std::vector<PlanParameter>& PlanParameters();
const std::vector<StepDefinition>& PlanSteps();

// By name, without regard to case; nullptr when there is none.
const PlanParameter* FindPlanParameter(const std::string& name);
// By caption or short name, without regard to case and blanks around words.
const StepDefinition* FindPlanStep(const std::string& name);

bool Takes(const StepDefinition& step, const std::string& parameter);

// The steps with their parameters, and the parameters with what they take.
std::string StepsHelp();

}  // namespace ferrule
