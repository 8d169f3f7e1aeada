// How long the program really waits for a started program that ends at once.
// ShellRunAndWait (with a live window) is timed whole, next to the floor that
// Windows, or Wine, sets for starting and ending the same program; and the
// wait loop's own share is timed directly: from the program's recorded end
// to the moment the wait noticed it. A fixed pause in the loop shows in both.
//
//   shell_wait_bench.exe EXIT_AT_ONCE_EXE [ROUNDS [PAIRS]]      (defaults 9 and 12)
//
// The whole wait and its floor take turns start by start (which goes first
// alternates), in ROUNDS rounds of PAIRS starts each; every round gives the
// ratio of its two medians, and the figure is the median of those ratios.
// Under Wine a start costs some 80 ms, give or take tens of ms with what
// else the machine does that moment: timed one case after the other, the two
// met different machines and the figure wandered from 0.7 to 1.4 between runs.
//
// Prints median, 90th percentile and maximum per case, in milliseconds, and
// the rounds' ratios. Exit status 1 when the wait notices the end late
// (median 50 ms or more), ShellRunAndWait adds 100 ms or more to the shell's
// own start and end, or takes more than 1.25 times that start with a bare
// wait; the last is printed as "ratio shell_wait <value> 1.25".

#include <windows.h>

#include <commctrl.h>

#include <algorithm>
#include <cstdlib>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "clock.h"
#include "platform/win32/platform_win32.h"
#include "platform/win32/text.h"
#include "shell/app.h"
#include "sysaccess/process.h"

namespace {

struct Figures {
  double median, p90, max;
};

Figures Of(std::vector<double> times) {
  std::sort(times.begin(), times.end());
  auto at = [&](double q) { return times[std::min(times.size() - 1, static_cast<size_t>(q * (times.size() - 1) + 0.5))]; };
  return Figures{at(0.5), at(0.9), times.back()};
}

double Time(const std::function<void()>& once) {
  const double start = NowMs();
  once();
  return NowMs() - start;
}

Figures Measure(int runs, const std::function<void()>& once) {
  for (int i = 0; i < 3; ++i) once();  // warm the file cache and the loader
  std::vector<double> times;
  for (int i = 0; i < runs; ++i) times.push_back(Time(once));
  return Of(std::move(times));
}

// Two cases taking turns start by start, so that both meet the same machine.
struct Paired {
  Figures a, b;
  std::vector<double> ratios;  // median of a against median of b, per round
  double ratio;                // the median of those
};

Paired MeasurePaired(int rounds, int pairs, const std::function<void()>& a, const std::function<void()>& b) {
  for (int i = 0; i < 3; ++i) {
    a();
    b();
  }
  Paired result{};
  std::vector<double> allA, allB;
  for (int r = 0; r < rounds; ++r) {
    std::vector<double> roundA, roundB;
    for (int i = 0; i < pairs; ++i) {
      if ((r * pairs + i) % 2 == 0) {
        roundA.push_back(Time(a));
        roundB.push_back(Time(b));
      } else {
        roundB.push_back(Time(b));
        roundA.push_back(Time(a));
      }
    }
    result.ratios.push_back(Of(roundA).median / Of(roundB).median);
    allA.insert(allA.end(), roundA.begin(), roundA.end());
    allB.insert(allB.end(), roundB.begin(), roundB.end());
  }
  result.a = Of(std::move(allA));
  result.b = Of(std::move(allB));
  std::vector<double> sorted = result.ratios;
  std::sort(sorted.begin(), sorted.end());
  const size_t n = sorted.size();
  result.ratio = n % 2 ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2;
  return result;
}

void Report(const char* what, int runs, const Figures& f) {
  std::printf("%-52s runs %3d  median %7.1f ms  p90 %7.1f ms  max %7.1f ms\n", what, runs, f.median, f.p90, f.max);
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: shell_wait_bench EXIT_AT_ONCE_EXE [ROUNDS [PAIRS]]\n");
    return 2;
  }
  const std::string quick = argv[1];
  const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 9;
  const int pairs = argc > 3 ? std::max(1, std::atoi(argv[3])) : 12;
  const int runs = rounds * pairs;
  // The cases that only inform: fewer starts.
  const int looks = std::min(runs, 30);

  INITCOMMONCONTROLSEX controls{sizeof(controls), ICC_WIN95_CLASSES | ICC_BAR_CLASSES};
  InitCommonControlsEx(&controls);
  LoadLibraryW(L"msftedit.dll");
  ferrule::win32::Win32Platform machine;
  ferrule::Platform platform = machine.Get();
  ferrule::App app(platform, machine.ui);

  // A window with a status bar and a log, so that the wait dispatches and
  // repaints as it does in the program.
  ferrule::WindowSpec layout;
  layout.title = "Ferrule wait benchmark";
  layout.clientWidth = 400;
  layout.clientHeight = 300;
  layout.statusWidths = {300, 100};
  ferrule::ControlSpec log;
  log.id = 11;
  log.kind = ferrule::ControlKind::Editor;
  log.x = 10;
  log.y = 10;
  log.width = 380;
  log.height = 240;
  layout.controls.push_back(log);
  machine.ui.Create(layout);

  const std::string comspec = machine.sys.GetEnv("comspec");
  // The figure: the whole ShellRunAndWait against what starting the same
  // program costs without any waiting loop, the shell's own start and then
  // a plain wait on the handle.
  const Paired paired = MeasurePaired(
      rounds, pairs, [&] { ferrule::ShellRunAndWait(app, quick, ""); },
      [&] {
        auto process = machine.proc.ShellStart(quick, "", "", false);
        if (process) WaitForSingleObject(static_cast<ferrule::win32::Win32Process&>(*process).Handle(), INFINITE);
      });
  const Figures shellQuick = paired.a, shellFloor = paired.b;
  Report("ShellRunAndWait(exit_at_once.exe)", runs, shellQuick);
  Report("floor: ShellStart + WaitForSingleObject", runs, shellFloor);
  std::printf("the two by rounds of %d (ratio of medians):", pairs);
  for (double r : paired.ratios) std::printf(" %.2f", r);
  std::printf("\n");
  Figures shellCmd = Measure(looks, [&] { ferrule::ShellRunAndWait(app, comspec, "/c exit"); });
  Report("ShellRunAndWait(cmd.exe /c exit)", looks, shellCmd);
  std::wstring commandLine = L"\"" + ferrule::win32::Wide(quick) + L"\"";
  Figures createFloor = Measure(looks, [&] {
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    std::wstring cmd = commandLine;
    if (CreateProcessW(nullptr, cmd.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr, &si, &pi)) {
      WaitForSingleObject(pi.hProcess, INFINITE);
      CloseHandle(pi.hThread);
      CloseHandle(pi.hProcess);
    }
  });
  Report("floor: CreateProcess + WaitForSingleObject", looks, createFloor);

  // The wait itself: from the moment the program ended (as the system
  // records it) to the moment the window's wait loop noticed.
  std::vector<double> latencies;
  for (int i = 0; i < looks; ++i) {
    auto process = machine.proc.ShellStart(quick, "", "", false);
    if (!process) continue;
    HANDLE handle = static_cast<ferrule::win32::Win32Process&>(*process).Handle();
    while (machine.ui.WaitForProcessOrInput(*process, 100) != ferrule::WaitResult::Ended) {
      machine.ui.DrainMessagesDroppingEvents();
    }
    FILETIME noticed, created, exited, kernel, user;
    GetSystemTimeAsFileTime(&noticed);
    if (!GetProcessTimes(handle, &created, &exited, &kernel, &user)) continue;
    auto ticks = [](const FILETIME& t) { return (static_cast<long long>(t.dwHighDateTime) << 32) | t.dwLowDateTime; };
    latencies.push_back(static_cast<double>(ticks(noticed) - ticks(exited)) / 10000.0);
  }
  std::sort(latencies.begin(), latencies.end());
  if (!latencies.empty()) {
    std::printf("%-52s runs %3zu  median %7.1f ms  max %7.1f ms\n", "wake-up after the program ended",
                latencies.size(), latencies[latencies.size() / 2], latencies.back());
  }

  // Judged against the shell's own floor, so that a slow machine (or Wine's
  // slow process start) does not hide or fake a fixed pause in the loop.
  double overhead = shellQuick.median - shellFloor.median;
  double wakeUp = latencies.empty() ? 1e9 : latencies[latencies.size() / 2];
  bool fast = overhead < 100.0 && wakeUp < 50.0;
  std::printf("%s: the wait notices the end after %.1f ms; ShellRunAndWait adds %.1f ms (median) to the shell's "
              "start and end\n",
              fast ? "OK" : "TOO SLOW", wakeUp, overhead);
  // The figure for scripts/bench: the whole ShellRunAndWait against the same
  // start with a bare wait on the process handle, the median of the rounds.
  const double ratio = paired.ratio;
  std::printf("ratio shell_wait %.2f 1.25\n", ratio);
  return fast && ratio <= 1.25 ? 0 : 1;
}
