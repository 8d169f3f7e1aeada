// What the layers below the commands are handed: the machine, and where the
// lines they write and the status they show go.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/platform.h"
#include "sysaccess/answer.h"

namespace ferrule {

// Status bar fields: what the program is doing, and its version (which
// blinks "Working" while a started program runs).
enum StatusField { kStatusActivity = 0, kStatusVersion = 1 };

// The activity log and the status bar as the lower layers see them.
class LogSink {
 public:
  // One entry of the activity log; the text may span lines.
  virtual void Line(const std::string& text) = 0;
  // Lines that arrive together (a program's output as it is read, a file):
  // each is an entry of its own, and they are shown at once.
  virtual void Lines(const std::vector<std::string>& lines) = 0;
  // An entry drawn in a tone of its own.
  virtual void TonedLine(const std::string& text, LogTone tone) = 0;
  virtual void Status(int field, const std::string& text) = 0;
  // A started program runs (its name, and for how many seconds so far), or
  // none runs any more (an empty name). The window offers to end it meanwhile.
  virtual void Running(const std::string& /*program*/, int /*seconds*/) {}
  // The share of the running step that is done, 0 to 100; -1 when not known.
  virtual void Progress(int /*percent*/) {}

 protected:
  ~LogSink() = default;
};

// What the programs of the command that runs now share: the step they run
// for, what ending one of them does to it, and the program the user ended.
struct CommandRun {
  std::string step;         // what the status bar says the command does
  std::string endingMeans;  // said in the question before a program is ended; "" for the common words
  Answer endAnswer = Answer::Ask;  // the answer to that question when it is given in advance
  std::string endedProgram;  // "" while the user ended none
  std::string endedDuring;   // the step it ran for
  // Once the user ended a program, no other starts until the command checks
  // what stands.
  bool startsHeld = false;
  // The program's end is asked even where the answer is given in advance
  // (Ctrl+C in a plan): the product's setup, cut midway, leaves the machine
  // worse off than left to finish.
  bool askBeforeEnding = false;
  bool endDeclined = false;  // an end was asked for and not given
};

// What a run has found out once about the machine's tools: the sqlcmd it
// uses (its path and the version it reports; no path when none was found).
struct FoundTool {
  std::string path;
  std::string version;
};
struct MachineTools {
  std::optional<FoundTool> sqlcmd;
};

struct Host {
  Platform& p;
  LogSink& log;
  CommandRun& run;
  MachineTools& tools;
};

// What ending a program does to the step that runs while this lives, for
// the question the user is asked before a program is ended.
class EndingMeans {
 public:
  EndingMeans(Host& host, std::string words, bool alwaysAsk = false)
      : host_(host), before_(std::move(host.run.endingMeans)), askedBefore_(host.run.askBeforeEnding) {
    host_.run.endingMeans = std::move(words);
    host_.run.askBeforeEnding = alwaysAsk;
  }
  ~EndingMeans() {
    host_.run.endingMeans = std::move(before_);
    host_.run.askBeforeEnding = askedBefore_;
  }
  EndingMeans(const EndingMeans&) = delete;
  EndingMeans& operator=(const EndingMeans&) = delete;

 private:
  Host& host_;
  std::string before_;
  bool askedBefore_;
};

inline void LogLine(Host& host, const std::string& text) { host.log.Line(text); }
inline void LogLines(Host& host, const std::vector<std::string>& lines) {
  if (!lines.empty()) host.log.Lines(lines);
}
// Once the user ended a program of the command, what the command would still
// change (a deletion, a service request, a file written) waits for its check
// as the programs do: false then, and the log says what was held.
inline bool MayChange(Host& host, const std::string& what) {
  if (!host.run.startsHeld) return true;
  host.log.Line("Not done, the command was ended by the user: " + what);
  return false;
}

inline void SetStatus(Host& host, int field, const std::string& text) {
  if (field == kStatusActivity) host.run.step = text;
  host.log.Status(field, text);
}

// Why a value is refused and how the refusal shows it; nothing in why when
// the value is taken.
struct Refusal {
  std::string why;
  std::string shown;
  explicit operator bool() const { return !why.empty(); }
};

// Every value the program will not use is refused the same way: one log line
// "<what> <why> and is refused", followed by ": <shown>" when the value is
// shown, and false, so that the caller stops before anything runs.
inline bool Refuse(Host& host, const std::string& what, const std::string& why) {
  LogLine(host, what + " " + why + " and is refused");
  return false;
}
inline bool Refuse(Host& host, const std::string& what, const std::string& why, const std::string& shown) {
  LogLine(host, what + " " + why + " and is refused: " + shown);
  return false;
}

}  // namespace ferrule
