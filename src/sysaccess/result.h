// The result line a command ends with: what the program found on the machine
// once the command's steps had run.
#pragma once

#include <string>

#include "sysaccess/host.h"

namespace ferrule {

enum class Outcome { Done, Failed, NotChecked };

struct CheckResult {
  Outcome outcome = Outcome::NotChecked;
  std::string text;  // what now stands, what is missing, or why nothing could be told
};

// A command's result, and what it changed of what the window lists: the
// server's databases, the machine's services (those lists are read again).
struct CommandOutcome {
  CheckResult result;
  bool databasesChanged = false;
  bool servicesChanged = false;
};

inline CheckResult Done(std::string text) { return {Outcome::Done, std::move(text)}; }
inline CheckResult Failed(std::string text) { return {Outcome::Failed, std::move(text)}; }
inline CheckResult NotChecked(std::string text) { return {Outcome::NotChecked, std::move(text)}; }

// Several findings as one: failed when one failed, else not checked when one
// could not be told, else done; the texts of that outcome joined with "; ".
CheckResult Combine(const CheckResult& a, const CheckResult& b);

// "Done: ...", "Failed: ..." or "Not checked: ...", green, red or plain.
void LogResult(Host& host, const CheckResult& result);

// The log line a check starts with, so that its reads show as a step of
// their own. A check reads what stands also after the user ended a program.
inline void LogCheck(Host& host, const std::string& what) {
  host.run.startsHeld = false;
  LogLine(host, "Checking " + what);
}

// A command starts its run afresh: no program of it has been ended.
inline void BeginCommand(Host& host) { host.run = CommandRun{}; }
// The command's result, once the user ended one of its programs: failed,
// with what its check found standing after it.
CheckResult EndedResult(const Host& host, const CheckResult& result);

}  // namespace ferrule
