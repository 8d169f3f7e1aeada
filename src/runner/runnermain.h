// ferrule-run: a plan file sets up a machine without clicks, with the
// window's own commands, log lines and checks.
//
//   ferrule-run [--keep-going] PLAN     runs the plan's steps in order
//   ferrule-run --check PLAN            reads the plan and the machine, changes nothing
//   ferrule-run report [--json]         what is on this machine
//   ferrule-run --help | --version
#pragma once

#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/platform.h"

namespace ferrule {

// The machine as a console program has it: no window; the waits hear Ctrl+C.
struct RunnerMachine {
  System& sys;
  Registry& reg;
  FileSystem& fs;
  Processes& proc;
  ServiceManager& svc;
  Waits& waits;
};

// The arguments after the program's name; the exit code (PlanExit).
int RunnerMain(RunnerMachine machine, Console& console, const std::vector<std::string>& arguments);

}  // namespace ferrule
