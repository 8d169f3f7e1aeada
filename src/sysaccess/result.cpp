#include "sysaccess/result.h"

namespace ferrule {

CheckResult Combine(const CheckResult& a, const CheckResult& b) {
  if (a.outcome != b.outcome) {
    for (Outcome first : {Outcome::Failed, Outcome::NotChecked})
      if (a.outcome == first || b.outcome == first) return a.outcome == first ? a : b;
  }
  if (a.text.empty()) return b;
  if (b.text.empty()) return a;
  return {a.outcome, a.text + "; " + b.text};
}

CheckResult EndedResult(const Host& host, const CheckResult& result) {
  if (host.run.endedProgram.empty()) return result;
  const std::string ended = "ended by the user during " + host.run.endedDuring;
  return Failed(result.text.empty() ? ended : ended + "; " + result.text);
}

void LogResult(Host& host, const CheckResult& result) {
  switch (result.outcome) {
    case Outcome::Done: return host.log.TonedLine("Done: " + result.text, LogTone::Good);
    case Outcome::Failed: return host.log.TonedLine("Failed: " + result.text, LogTone::Bad);
    case Outcome::NotChecked: return host.log.TonedLine("Not checked: " + result.text, LogTone::Plain);
  }
}

}  // namespace ferrule
