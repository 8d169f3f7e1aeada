#include "sysaccess/process.h"

#include "common/text.h"
#include "shell/log.h"

namespace ferrule {

namespace {
constexpr int kBlinkMs = 100;
}

void ShellRunAndWait(App& app, const std::string& file, const std::string& parameters,
                     const std::string& workingFolder, bool visible) {
  Platform& p = app.p;
  std::unique_ptr<Process> process =
      p.proc.ShellStart(file, parameters, workingFolder.empty() ? p.sys.CurrentDirectory() : workingFolder, visible);
  if (!process) {
    LogLine(app, "Could not start " + file);
    SetStatus(app, kStatusVersion, "");
    return;
  }
  // Wait on the process and the message queue together, so a program that
  // ends at once costs no fixed pause; blink on our own 100 ms clock.
  bool working = false;
  std::uint64_t nextBlink = p.sys.TickMs() + kBlinkMs;
  while (!process->HasEnded()) {
    const std::uint64_t now = p.sys.TickMs();
    const int wait = now >= nextBlink ? 0 : static_cast<int>(nextBlink - now);
    const WaitResult result = p.ui.WaitForProcessOrInput(*process, wait);
    if (result == WaitResult::Input) p.ui.DrainMessagesDroppingEvents();
    if (result == WaitResult::Ended) break;
    if (p.sys.TickMs() >= nextBlink) {
      SetStatus(app, kStatusVersion, working ? "Working" : "");
      working = !working;
      nextBlink += kBlinkMs;
    }
  }
  // Input that arrived while the program ended belongs to the wait too.
  p.ui.DrainMessagesDroppingEvents();
  SetStatus(app, kStatusVersion, "");
}

void RunCommand(App& app, const std::string& command) {
  ShellRunAndWait(app, app.p.sys.GetEnv("comspec"), "/c " + command);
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

void RunCaptured(App& app, const std::string& file, const std::string& parameters,
                 const std::string& workingFolder, bool show, const EnvironmentAdditions& extra,
                 const LineHandler& onLine) {
  std::unique_ptr<CapturedProcess> process =
      app.p.proc.StartCaptured(CaptureCommandLine(file, parameters), workingFolder, show, extra);
  if (!process) {
    LogLine(app, "Could not start " + file);
    return;
  }
  LineSplitter splitter;
  std::string chunk;
  while (true) {
    chunk.clear();
    const bool more = process->Read(chunk);
    splitter.Feed(chunk, onLine);
    if (!more) break;
  }
  splitter.Finish(onLine);
}

bool IsFileReadable(App& app, const std::string& path) { return app.p.fs.CanOpenForReading(path); }

std::string NativeCommandInterpreter(App& app) { return app.p.sys.GetEnv("windir") + "\\system32\\cmd.exe"; }

}  // namespace ferrule
