// The window during a wait for a service: WaitForServiceState as the
// Services tab's Stop and Deinstall call it, in the program's own window, on a
// service of the bench's own that takes 3 s to stop.
//
//   service_wait_bench.exe SLOW_STOP_SERVICE_EXE
//
// While the wait runs, a second thread sends the window WM_NULL again and
// again and times each answer (as long_work_bench does for a program's run):
// the longest answer is the longest stretch in which the window neither
// painted nor heard the user. Had the wait slept its looks away on the
// window's thread, as it once did, that would be a second at least.
//   service_wait_gap   longest gap, in units of the 100 ms interval at
//                      which the window must be visited              limit 1.5
// The run must also end right: on the stopped state, not before the 3 s.
//
// The service is registered for the run (FerruleBenchSlowStop) and removed
// again; one left by an interrupted run goes first. Prints "ratio <name>
// <value> <limit>" ("none" when a check failed); exit status 1 when the
// figure is above its limit or missing.

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "clock.h"
#include "program_window.h"
#include "platform/win32/platform_win32.h"  // first of ours: it tames <windows.h> for platform.h
#include "platform/win32/text.h"

#include "shell/app.h"
#include "shell/layout.h"
#include "sysaccess/result.h"
#include "sysaccess/services.h"

namespace {

constexpr double kIntervalMs = 100.0;
constexpr wchar_t kService[] = L"FerruleBenchSlowStop";
constexpr DWORD kStopMs = 3000;

class Manager {
 public:
  Manager() : scm_(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS)) {}
  ~Manager() {
    if (scm_) CloseServiceHandle(scm_);
  }
  explicit operator bool() const { return scm_ != nullptr; }

  // The service stopped and deleted, when it is there.
  void Remove() {
    SC_HANDLE s = OpenServiceW(scm_, kService, SERVICE_ALL_ACCESS);
    if (!s) return;
    SERVICE_STATUS st{};
    ControlService(s, SERVICE_CONTROL_STOP, &st);
    for (int i = 0; i < 100 && QueryServiceStatus(s, &st) && st.dwCurrentState != SERVICE_STOPPED; ++i) Sleep(100);
    DeleteService(s);
    CloseServiceHandle(s);
  }

  // Registered with these arguments and running; false when it does not come up.
  bool Run(const std::wstring& program, DWORD stopMs) {
    Remove();
    const std::wstring line = L"\"" + program + L"\" " + std::to_wstring(stopMs);
    SC_HANDLE s = CreateServiceW(scm_, kService, L"Ferrule bench: slow to stop", SERVICE_ALL_ACCESS,
                                 SERVICE_WIN32_OWN_PROCESS, SERVICE_DEMAND_START, SERVICE_ERROR_IGNORE, line.c_str(),
                                 nullptr, nullptr, nullptr, nullptr, nullptr);
    if (!s) {
      std::fprintf(stderr, "service_wait_bench: CreateService failed (%lu)\n", GetLastError());
      return false;
    }
    bool running = false;
    if (StartServiceW(s, 0, nullptr)) {
      SERVICE_STATUS st{};
      for (int i = 0; i < 100 && !running; ++i) {
        running = QueryServiceStatus(s, &st) && st.dwCurrentState == SERVICE_RUNNING;
        if (!running) Sleep(100);
      }
    }
    CloseServiceHandle(s);
    if (!running) std::fprintf(stderr, "service_wait_bench: the service did not come up\n");
    return running;
  }

 private:
  SC_HANDLE scm_;
};

// A second thread that says when it is done, so that the window's thread
// can handle messages until then: a probe still waiting gets its answer.
class Prober {
 public:
  explicit Prober(HWND window)
      : done_(CreateEventW(nullptr, TRUE, FALSE, nullptr)), thread_([this, window] {
          while (!stop_) {
            const double sent = NowMs();
            DWORD_PTR ignored = 0;
            SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_NORMAL, 120000, &ignored);
            probes_.push_back({sent, NowMs()});
          }
          SetEvent(done_);
        }) {
    probes_.reserve(100000);
  }
  ~Prober() { CloseHandle(done_); }

  struct Probe {
    double sent, answered;
  };
  // Stops probing; the window's thread answers until the last probe is in.
  std::vector<Probe> Finish(ferrule::win32::Win32Ui& ui) {
    stop_ = true;
    while (MsgWaitForMultipleObjects(1, &done_, FALSE, INFINITE, QS_ALLINPUT) != WAIT_OBJECT_0)
      ui.DrainMessagesDroppingEvents();
    thread_.join();
    return probes_;
  }

 private:
  HANDLE done_;
  std::atomic<bool> stop_{false};
  std::vector<Probe> probes_;
  std::thread thread_;
};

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

// The stop request and the wait for the stopped state, as the Services
// tab's Stop runs them, while the window is probed.
int MeasureWait(const char* name, ferrule::App& app, ferrule::win32::Win32Ui& ui, Manager& manager,
                const std::wstring& program) {
  if (!manager.Run(program, kStopMs)) return Figure(name, false, 0, 1.5);
  const std::string service = ferrule::win32::Utf8(kService);
  ferrule::BeginCommand(app);
  ferrule::SetStatus(app, ferrule::kStatusActivity, "Stopping " + service);
  ui.DrainMessagesDroppingEvents();

  Prober prober(ui.MainWindow());
  const double start = NowMs();
  ferrule::RequestServiceStop(app, service);
  const bool stopped = ferrule::WaitForServiceState(app, service, ferrule::kServiceStopped, 10,
                                                    "No confirmation of stopped service received");
  const double end = NowMs();
  const std::vector<Prober::Probe> probes = prober.Finish(ui);
  manager.Remove();

  double longest = 0, longestAt = 0;
  std::vector<double> gaps;
  for (const Prober::Probe& p : probes) {
    if (p.sent >= end) continue;
    gaps.push_back(std::min(p.answered, end) - p.sent);
    if (gaps.back() > longest) {
      longest = gaps.back();
      longestAt = p.sent - start;
    }
  }
  std::sort(gaps.begin(), gaps.end());
  const bool right = stopped && end - start >= kStopMs;
  std::printf("%-18s wait %6.0f ms  %s  probes answered %5zu  median gap %6.1f ms  longest gap %7.1f ms "
              "(%.0f ms into the wait)\n",
              name, end - start, stopped ? "stopped" : "NOT STOPPED", gaps.size(),
              gaps.empty() ? 0.0 : gaps[gaps.size() / 2], longest, longestAt);
  return Figure(name, right && !gaps.empty(), longest / kIntervalMs, 1.5);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: service_wait_bench.exe SLOW_STOP_SERVICE_EXE\n");
    return 2;
  }
  const std::wstring given = ferrule::win32::Wide(argv[1]);
  wchar_t full[MAX_PATH];
  const std::wstring program = GetFullPathNameW(given.c_str(), MAX_PATH, full, nullptr) ? full : given;

  ferrule::win32::Win32Platform machine;
  ferrule::Platform platform = machine.Get();
  ferrule::App app(platform, machine.ui);
  if (!ferrule::bench::CreateProgramWindow(machine)) {
    std::fprintf(stderr, "service_wait_bench: the window was not created\n");
    return 2;
  }
  machine.ui.DrainMessagesDroppingEvents();
  Manager manager;
  if (!manager) {
    std::fprintf(stderr, "service_wait_bench: the service manager cannot be opened (%lu)\n", GetLastError());
    return 2;
  }

  const int failed = MeasureWait("service_wait_gap", app, machine.ui, manager, program);
  std::fflush(stdout);
  // Taking the window and its log apart measures nothing.
  TerminateProcess(GetCurrentProcess(), failed ? 1 : 0);
  return failed ? 1 : 0;
}
