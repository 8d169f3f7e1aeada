// The programs the in-memory machine is asked to start.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace ferrule::testing {

// One program the machine was asked to start.
struct ProcessCall {
  bool captured = false;       // StartCaptured (else ShellStart)
  std::string file;            // ShellStart: the file; StartCaptured: ""
  std::string parameters;      // ShellStart: the parameters
  std::string commandLine;     // StartCaptured: the whole command line
  std::string workingFolder;
  bool shown = false;          // in a visible window
  EnvironmentAdditions extra;
  Lifetime lifetime = Lifetime::EndsWithUs;
};

// How a started program behaves.
struct ProcessBehaviour {
  bool starts = true;
  std::string output;          // standard output bytes (captured runs)
  int waits = 0;               // WaitForProcessOrInput timeouts before it ends
};

// A program ShellStart started: it ends after its count of waits (the
// window's WaitForProcessOrInput counts them down).
class FakeProcess : public Process {
 public:
  explicit FakeProcess(int waits) : remaining(waits) {}
  bool HasEnded() override { return remaining <= 0; }
  void End() override {
    remaining = 0;
    ended = true;
  }
  int remaining;
  bool ended = false;  // by End()
};

class FakeProcesses : public Processes {
 public:
  // ---- set-up
  std::function<ProcessBehaviour(const ProcessCall&)> onProcess;  // none: every program starts and ends at once

  // ---- records
  std::vector<ProcessCall> calls;

  // ---- Processes
  std::unique_ptr<Process> ShellStart(const std::string& file, const std::string& parameters,
                                      const std::string& workingFolder, bool show, Lifetime lifetime) override;
  std::unique_ptr<CapturedProcess> StartCaptured(const std::string& commandLine, const std::string& workingFolder,
                                                 bool show, const EnvironmentAdditions& extra,
                                                 Lifetime lifetime) override;
};

}  // namespace ferrule::testing
