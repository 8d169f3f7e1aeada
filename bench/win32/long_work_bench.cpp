// The window during long work: a held tool run through RunCaptured, as the
// commands run sqlcmd or PowerShell, in the program's own window.
//
//   long_work_bench.exe HOLD_TOOL_EXE
//   long_work_bench.exe HOLD_TOOL_EXE gap "HOLD_MS LINES EVERY_MS"   (one run of the tool, by hand)
//
// While the tool holds, a second thread sends the window WM_NULL again and
// again and times each answer. A sent message is answered only when the
// window's thread looks at its queue, so the longest answer is the longest
// stretch in which the window neither painted nor heard the user; had the
// wait not visited the queue at all, it would be the whole run. Measured
// twice, from the tool's first line to its end: a tool that writes 5
// progress lines every 250 ms for 4 s, and one that writes 500 lines (some
// 55 KB) every 100 ms for 3 s, each read shown in the log as it comes (the
// tool is held back by its pipe whenever the window takes its lines slower).
//   queue_gap         longest gap, in units of the 100 ms interval  limit 1.5
//   queue_gap_output  the same while the tool writes a lot           limit 1.5
//
// Then the end: a tool that would hold for 30 s (and has started a helper of
// its own), the question "End ... now?" answered Yes in advance, and a click
// on the quit control from the second thread a second into the run, posted
// to the button (BM_CLICK) as the UI driver clicks it: a click reaches the
// button, which tells the window. Timed from that post to the moment the command's result line
// is in the log; the tool and its helper must both be gone, and the line
// must say the user ended it. Had the end not happened, the run would last
// the whole 30 s.
//   end_to_result     seconds from the click to the result line, in 2 s
//                                                                     limit 1.0
//
// Prints "ratio <name> <value> <limit>" per figure ("none" when a check
// failed); exit status 1 when a figure is above its limit or missing.

#include <windows.h>

#include <commctrl.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "clock.h"
#include "program_window.h"
#include "platform/win32/platform_win32.h"  // first of ours: it tames <windows.h> for platform.h

#include "shell/app.h"
#include "shell/layout.h"
#include "sysaccess/process.h"
#include "sysaccess/result.h"

namespace {

constexpr double kIntervalMs = 100.0;  // the window's own clock: blink, status, the read bound below it
constexpr double kEndLimitMs = 2000.0;

// The first line of hold_tool: "hold_tool <pid> <child pid>". Both are
// opened at once, so that whether they are gone can be asked afterwards
// even should their numbers be given to new processes.
struct HeldTool {
  HANDLE own = nullptr, child = nullptr;
  bool seen = false;

  void Take(const std::string& line) {
    if (seen || line.rfind("hold_tool ", 0) != 0) return;
    seen = true;
    unsigned long pid = 0, childPid = 0;
    if (std::sscanf(line.c_str(), "hold_tool %lu %lu", &pid, &childPid) != 2) return;
    own = OpenProcess(SYNCHRONIZE, FALSE, pid);
    if (childPid) child = OpenProcess(SYNCHRONIZE, FALSE, childPid);
  }
  static bool Gone(HANDLE h) { return h && WaitForSingleObject(h, 0) == WAIT_OBJECT_0; }
  ~HeldTool() {
    if (own) CloseHandle(own);
    if (child) CloseHandle(child);
  }
};

// A second thread that says when it is done, so that the window's thread
// can handle messages until then: a probe still waiting gets its answer.
class Helper {
 public:
  explicit Helper(std::function<void()> work)
      : done_(CreateEventW(nullptr, TRUE, FALSE, nullptr)), thread_([this, work = std::move(work)] {
          work();
          SetEvent(done_);
        }) {}
  ~Helper() { CloseHandle(done_); }
  void PumpUntilDone(ferrule::win32::Win32Ui& ui) {
    while (MsgWaitForMultipleObjects(1, &done_, FALSE, INFINITE, QS_ALLINPUT) != WAIT_OBJECT_0)
      ui.DrainMessagesDroppingEvents();
    thread_.join();
  }

 private:
  HANDLE done_;
  std::thread thread_;
};

struct Gaps {
  double longest = 0, longestAt = 0, median = 0;
  size_t probes = 0;
  double runMs = 0;
  size_t reads = 0, lines = 0, mostLines = 0;  // the reads that brought lines
};

// RunCaptured of the held tool while a second thread probes the window.
Gaps MeasureGaps(ferrule::App& app, ferrule::win32::Win32Ui& ui, const std::string& tool,
                 const std::string& parameters) {
  HWND window = ui.MainWindow();
  HeldTool held;
  HANDLE started = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  std::atomic<bool> stop{false};
  struct Probe {
    double sent, answered;
  };
  std::vector<Probe> probes;
  probes.reserve(100000);
  // Probing starts with the tool's first line: from then on the wait loop
  // runs, and nothing before it (the start of the tool) is the wait's.
  Helper prober([&] {
    while (WaitForSingleObject(started, 50) != WAIT_OBJECT_0)
      if (stop) return;
    while (!stop) {
      const double sent = NowMs();
      DWORD_PTR ignored = 0;
      SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_NORMAL, 120000, &ignored);
      probes.push_back(Probe{sent, NowMs()});
    }
  });

  Gaps g;
  ferrule::BeginCommand(app);
  const double start = NowMs();
  ferrule::RunCaptured(app, tool, parameters, "", false, {}, ferrule::Encoding::Utf8, [&](const std::vector<std::string>& lines) {
    if (!held.seen && !lines.empty()) {
      held.Take(lines.front());
      SetEvent(started);
    }
    ++g.reads;
    g.lines += lines.size();
    g.mostLines = std::max(g.mostLines, lines.size());
    ferrule::LogLines(app, lines);
  });
  const double end = NowMs();
  stop = true;
  SetEvent(started);
  prober.PumpUntilDone(ui);
  CloseHandle(started);

  // What came after the run is no longer the wait's.
  std::vector<double> gaps;
  for (const Probe& p : probes) {
    if (p.sent >= end) continue;
    gaps.push_back(std::min(p.answered, end) - p.sent);
    if (gaps.back() > g.longest) {
      g.longest = gaps.back();
      g.longestAt = p.sent - start;
    }
  }
  std::sort(gaps.begin(), gaps.end());
  g.probes = gaps.size();
  g.runMs = end - start;
  if (!gaps.empty()) g.median = gaps[gaps.size() / 2];
  return g;
}

int Figure(const char* name, bool measured, double value, double limit) {
  if (!measured) {
    std::printf("ratio %s none %.1f\n", name, limit);
    std::fflush(stdout);
    return 1;
  }
  std::printf("ratio %s %.2f %.1f\n", name, value, limit);
  std::fflush(stdout);
  return value <= limit ? 0 : 1;
}

int GapFigure(const char* name, const Gaps& g) {
  std::printf("%-18s run %6.0f ms  lines %6zu in %4zu reads (at most %4zu)  probes answered %5zu  "
              "median gap %6.1f ms  longest gap %7.1f ms (%.0f ms into the run)\n",
              name, g.runMs, g.lines, g.reads, g.mostLines, g.probes, g.median, g.longest, g.longestAt);
  return Figure(name, g.probes > 0, g.longest / kIntervalMs, 1.5);
}

// The end of a held tool by the user, as a command meets it.
int MeasureEnd(ferrule::App& app, ferrule::win32::Win32Ui& ui, const std::string& tool) {
  HWND quit = GetDlgItem(ui.MainWindow(), ferrule::kQuit);
  HeldTool held;
  HANDLE started = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  std::atomic<bool> stop{false};
  std::atomic<double> posted{0};
  // A second past the tool's first line the user clicks: the click reaches
  // the button as any click does, and the button tells the window.
  Helper user([&] {
    while (WaitForSingleObject(started, 50) != WAIT_OBJECT_0)
      if (stop) return;
    Sleep(1000);
    if (stop) return;
    posted = NowMs();
    PostMessageW(quit, BM_CLICK, 0, 0);
  });

  ferrule::BeginCommand(app);
  ferrule::SetStatus(app, ferrule::kStatusActivity, "Restoring the database");
  app.run.endAnswer = ferrule::Answer::Yes;
  const double start = NowMs();
  ferrule::RunCaptured(app, tool, "30000 child", "", false, {}, ferrule::Encoding::Utf8, [&](const std::vector<std::string>& lines) {
    if (!held.seen && !lines.empty()) {
      held.Take(lines.front());
      SetEvent(started);
    }
    ferrule::LogLines(app, lines);
  });
  // As a command ends: its check, the result line, and the window shows it.
  ferrule::LogResult(app, ferrule::EndedResult(app, ferrule::NotChecked("the bench checks nothing")));
  ui.DrainMessagesDroppingEvents();
  const double shown = NowMs();
  stop = true;
  SetEvent(started);
  user.PumpUntilDone(ui);
  CloseHandle(started);

  const std::string log = ui.GetText(ferrule::kActivityLog);
  const bool ended = log.find("Failed: ended by the user during hold_tool.exe") != std::string::npos;
  const bool toolGone = HeldTool::Gone(held.own);
  const bool helperGone = HeldTool::Gone(held.child);
  const double ms = posted > 0 ? shown - posted : 0;
  std::printf("end_to_result      run %6.0f ms  click to result line %7.1f ms  result line %s  tool %s  its helper %s\n",
              shown - start, ms, ended ? "says ended by the user" : "MISSING", toolGone ? "gone" : "STILL THERE",
              helperGone ? "gone" : (held.child ? "STILL THERE" : "NOT STARTED"));
  return Figure("end_to_result", posted > 0 && ended && toolGone && helperGone, ms / kEndLimitMs, 1.0);
}

[[noreturn]] void End(int status) {
  std::fflush(stdout);
  // Taking a log of thousands of lines apart costs Wine long and measures nothing.
  TerminateProcess(GetCurrentProcess(), static_cast<UINT>(status));
  ExitProcess(static_cast<UINT>(status));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: long_work_bench.exe HOLD_TOOL_EXE\n");
    return 2;
  }
  const std::string tool = argv[1];

  ferrule::win32::Win32Platform machine;
  ferrule::Platform platform = machine.Get();
  ferrule::App app(platform, machine.ui);
  if (!ferrule::bench::CreateProgramWindow(machine) || !GetDlgItem(machine.ui.MainWindow(), ferrule::kQuit)) {
    std::fprintf(stderr, "long_work_bench: the window was not created\n");
    return 2;
  }
  machine.ui.DrainMessagesDroppingEvents();

  // By hand: one held tool of other parameters, its gaps only.
  if (argc > 3 && std::string(argv[2]) == "gap") {
    GapFigure("queue_gap_asked", MeasureGaps(app, machine.ui, tool, argv[3]));
    End(0);
  }

  int failed = 0;
  // Progress lines now and then, as sqlcmd reports a restore: 4 s.
  failed += GapFigure("queue_gap", MeasureGaps(app, machine.ui, tool, "4000 5 250"));
  // A tool that writes much: 500 lines every 100 ms for 3 s.
  failed += GapFigure("queue_gap_output", MeasureGaps(app, machine.ui, tool, "3000 500 100"));
  failed += MeasureEnd(app, machine.ui, tool);
  End(failed ? 1 : 0);
}
