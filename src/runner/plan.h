// A plan checked whole before its first step: every step known, every
// parameter one the step takes, every value one the window would take, and
// what each step needs given by then.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "runner/plantext.h"
#include "runner/steps.h"
#include "sysaccess/host.h"

namespace ferrule {

struct PlanStep {
  int line = 0;
  const StepDefinition* definition = nullptr;
  // The step's own parameters (answers, files), each with its values.
  std::map<std::string, std::vector<std::string>> own;
  // The form's values as they stand when the step runs: given in it or before.
  std::map<std::string, std::string> form;
  // media or iso is given in this step: the media are read again.
  bool mediaGiven = false;
};

struct Plan {
  std::string file;  // as the command line names it
  std::vector<PlanStep> steps;
};

// The steps of the text, checked; each problem as "file:line: what".
std::vector<std::string> CheckPlan(Host& host, const std::string& file, const PlanText& text, Plan& plan);

// What --check says of a plan that is not wrong but does not converge: a step
// that makes something named after the installation ID while the plan gives
// none makes new names on every run.
std::vector<std::string> PlanWarnings(const Plan& plan);

// What a value of that parameter must be, or "" when it is one: the forms
// the parameter takes, and the refusals the window gives the same value.
std::string ValueProblem(const std::string& parameter, const std::string& value);

}  // namespace ferrule
