#include "sysaccess/process.h"

#include <algorithm>

#include "common/text.h"
#include "sysaccess/questions.h"

namespace ferrule {

namespace {

constexpr int kBlinkMs = 100;
// How long one read of a captured program's output waits for it: the
// window's messages are handled between two reads.
constexpr int kReadBoundMs = 50;

const char kCommonEndingWords[] =
    "The step it runs stops where it is; what it has done so far stays, and the command checks what stands.";

// Whether a program of the command may start; once the user ended one, the
// others wait for the command's check.
bool MayStart(Host& host, const std::string& program) {
  if (!host.run.startsHeld) return true;
  LogLine(host, "Not started, the command was ended by the user: " + program);
  return false;
}

}  // namespace

bool EndOnRequest(Host& host, const std::string& program, const std::function<void()>& end) {
  if (!host.p.waits.TakeEndRequest()) return false;
  const std::string means = host.run.endingMeans.empty() ? kCommonEndingWords : host.run.endingMeans;
  const std::string step = host.run.step.empty() ? "its step" : host.run.step;
  const Answer given = host.run.askBeforeEnding ? Answer::Ask : host.run.endAnswer;
  if (AskUser(host, given, "End " + program,
              "End " + program + " now?\r\nIt runs for: " + step + "\r\n" + means, MsgButtons::YesNo,
              MsgIcon::Question) != MsgAnswer::Yes) {
    host.run.endDeclined = true;
    return false;
  }
  end();
  LogLine(host, "Ended by the user: " + program + " (" + step + ")");
  host.run.endedProgram = program;
  host.run.endedDuring = program + " (" + step + ")";
  host.run.startsHeld = true;
  return true;
}

RunningClock::RunningClock(Host& host, std::string program)
    : host_(host), program_(std::move(program)), start_(host.p.sys.TickMs()) {
  host_.log.Running(program_, 0);
}

RunningClock::~RunningClock() {
  host_.log.Progress(-1);
  host_.log.Running("", 0);
}

void RunningClock::Tick() {
  const int seconds = static_cast<int>((host_.p.sys.TickMs() - start_) / 1000);
  if (seconds != shown_) host_.log.Running(program_, shown_ = seconds);
}

std::string ProgramName(const std::string& file, const std::string& parameters) {
  const std::string own = FileNameOf(ReplaceAll(file, "\"", ""));
  const std::string rest = TrimWhite(parameters);
  if (!EqualsNoCase(own, "cmd.exe") || !StartsWithNoCase(rest, "/c ")) return own;
  // The command interpreter runs the program its command names. Like the
  // interpreter, take a command in quotes as a whole in quotes, unless it is
  // one quoted program followed by its arguments.
  std::string command = TrimWhite(rest.substr(3));
  const std::size_t quotes = static_cast<std::size_t>(std::count(command.begin(), command.end(), '"'));
  const bool onlyProgramQuoted = quotes == 2 && command.back() != '"';
  if (command.size() >= 2 && command.front() == '"' && command.back() == '"' && !onlyProgramQuoted)
    command = command.substr(1, command.size() - 2);
  const bool quoted = !command.empty() && command.front() == '"';
  if (quoted) command.erase(0, 1);
  const std::size_t end = command.find(quoted ? '"' : ' ');
  const std::string name = FileNameOf(command.substr(0, end));
  return name.empty() ? own : name;
}

void ShellRunAndWait(Host& host, const std::string& file, const std::string& parameters,
                     const std::string& workingFolder, bool visible, Lifetime lifetime) {
  Platform& p = host.p;
  const std::string program = ProgramName(file, parameters);
  if (!MayStart(host, program)) return;
  std::unique_ptr<Process> process = p.proc.ShellStart(
      file, parameters, workingFolder.empty() ? p.sys.CurrentDirectory() : workingFolder, visible, lifetime);
  if (!process) {
    LogLine(host, "Could not start " + file);
    SetStatus(host, kStatusVersion, "");
    return;
  }
  RunningClock clock(host, program);
  // Wait on the process and the message queue together, so a program that
  // ends at once costs no fixed pause; blink on our own 100 ms clock.
  bool working = false;
  std::uint64_t nextBlink = p.sys.TickMs() + kBlinkMs;
  while (!process->HasEnded()) {
    const std::uint64_t now = p.sys.TickMs();
    const int wait = now >= nextBlink ? 0 : static_cast<int>(nextBlink - now);
    const WaitResult result = p.waits.WaitForProcessOrInput(*process, wait);
    if (result == WaitResult::Input) p.waits.DrainMessagesDroppingEvents();
    if (result == WaitResult::Ended) break;
    if (EndOnRequest(host, program, [&] { process->End(); })) break;
    if (p.sys.TickMs() >= nextBlink) {
      SetStatus(host, kStatusVersion, working ? "Working" : "");
      working = !working;
      nextBlink += kBlinkMs;
    }
    clock.Tick();
  }
  // Input that arrived while the program ended belongs to the wait too.
  p.waits.DrainMessagesDroppingEvents();
  SetStatus(host, kStatusVersion, "");
}

void RunCommand(Host& host, const std::string& command) {
  // The outer quotes are the ones the interpreter takes away, so that the
  // command's own quotes (a program's full path, its arguments) stay.
  ShellRunAndWait(host, CommandInterpreter(host), "/c \"" + command + "\"");
}

std::string CaptureCommandLine(const std::string& file, const std::string& parameters) {
  std::string line = StartsWith(file, "\"") ? file : "\"" + file + "\"";
  if (!parameters.empty()) line += " " + parameters;
  return line;
}

LineSplitter::LineSplitter() : decode_([](const std::string& bytes) { return SanitizeUtf8(bytes); }) {}

void LineSplitter::Feed(const std::string& bytes, const LineHandler& onLine) {
  for (char c : bytes) {
    if (c == '\n') {
      onLine(decode_(pending_));
      pending_.clear();
    } else if (c != '\r') {
      pending_.push_back(c);
    }
  }
}

void LineSplitter::Finish(const LineHandler& onLine) {
  if (!pending_.empty()) onLine(decode_(pending_));
  pending_.clear();
}

void RunCaptured(Host& host, const std::string& file, const std::string& parameters,
                 const std::string& workingFolder, bool show, const EnvironmentAdditions& extra,
                 Encoding output, const LinesHandler& onLines, Lifetime lifetime) {
  const std::string program = ProgramName(file, parameters);
  if (!MayStart(host, program)) return;
  std::unique_ptr<CapturedProcess> process =
      host.p.proc.StartCaptured(CaptureCommandLine(file, parameters), workingFolder, show, extra, lifetime);
  if (!process) {
    LogLine(host, "Could not start " + file);
    return;
  }
  RunningClock clock(host, program);
  LineSplitter splitter([&host, output](const std::string& bytes) { return Decode(host.p.sys, output, bytes); });
  std::string chunk;
  std::vector<std::string> lines;
  auto collect = [&](const std::string& line) { lines.push_back(line); };
  auto hand = [&] {
    if (!lines.empty()) onLines(lines);
    lines.clear();
  };
  while (true) {
    chunk.clear();
    const ReadResult read = process->Read(chunk, kReadBoundMs);
    splitter.Feed(chunk, collect);
    hand();
    if (read == ReadResult::Finished) break;
    // Between reads the window paints, shows the lines that came and hears
    // the user ask to end the program; other input waits for the command's end.
    host.p.waits.VisitKeepingInput();
    if (EndOnRequest(host, program, [&] { process->End(); })) break;
    clock.Tick();
  }
  splitter.Finish(collect);
  hand();
}

void RunSystemCommand(Host& host, const std::string& command) {
  const std::size_t blank = command.find(' ');
  const std::string tool = ToLower(command.substr(0, blank));
  const std::string rest = blank == std::string::npos ? "" : command.substr(blank);
  RunCommand(host, QuotedProgram(SystemProgram(host, tool + ".exe")) + rest);
}

bool IsFileReadable(Host& host, const std::string& path) { return host.p.fs.CanOpenForReading(path); }


}  // namespace ferrule
