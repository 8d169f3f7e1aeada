#include "sysaccess/process.h"

#include "common/text.h"

namespace ferrule {

namespace {
constexpr int kBlinkMs = 100;
// How long one read of a captured program's output waits for it.
constexpr int kReadBoundMs = 50;
}

void ShellRunAndWait(Host& host, const std::string& file, const std::string& parameters,
                     const std::string& workingFolder, bool visible, Lifetime lifetime) {
  Platform& p = host.p;
  std::unique_ptr<Process> process = p.proc.ShellStart(
      file, parameters, workingFolder.empty() ? p.sys.CurrentDirectory() : workingFolder, visible, lifetime);
  if (!process) {
    LogLine(host, "Could not start " + file);
    SetStatus(host, kStatusVersion, "");
    return;
  }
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
    if (p.sys.TickMs() >= nextBlink) {
      SetStatus(host, kStatusVersion, working ? "Working" : "");
      working = !working;
      nextBlink += kBlinkMs;
    }
  }
  // Input that arrived while the program ended belongs to the wait too.
  p.waits.DrainMessagesDroppingEvents();
  SetStatus(host, kStatusVersion, "");
}

void RunCommand(Host& host, const std::string& command) {
  ShellRunAndWait(host, host.p.sys.GetEnv("comspec"), "/c " + command);
}

std::string CaptureCommandLine(const std::string& file, const std::string& parameters) {
  std::string line = StartsWith(file, "\"") ? file : "\"" + file + "\"";
  if (!parameters.empty()) line += " " + parameters;
  return line;
}

void LineSplitter::Feed(const std::string& bytes, const LineHandler& onLine) {
  for (char c : bytes) {
    if (c == '\n') {
      onLine(SanitizeUtf8(pending_));
      pending_.clear();
    } else if (c != '\r') {
      pending_.push_back(c);
    }
  }
}

void LineSplitter::Finish(const LineHandler& onLine) {
  if (!pending_.empty()) onLine(SanitizeUtf8(pending_));
  pending_.clear();
}

void RunCaptured(Host& host, const std::string& file, const std::string& parameters,
                 const std::string& workingFolder, bool show, const EnvironmentAdditions& extra,
                 const LinesHandler& onLines, Lifetime lifetime) {
  std::unique_ptr<CapturedProcess> process =
      host.p.proc.StartCaptured(CaptureCommandLine(file, parameters), workingFolder, show, extra, lifetime);
  if (!process) {
    LogLine(host, "Could not start " + file);
    return;
  }
  LineSplitter splitter;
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
  }
  splitter.Finish(collect);
  hand();
}

bool IsFileReadable(Host& host, const std::string& path) { return host.p.fs.CanOpenForReading(path); }

std::string NativeCommandInterpreter(Host& host) { return host.p.sys.GetEnv("windir") + "\\system32\\cmd.exe"; }

}  // namespace ferrule
