// The activity log against the control it is made of. Most of the cost of a
// line is the rich edit control's own (under Wine far more than on Windows),
// so every figure is a ratio against that control used the plainest fast
// way (drawing held back, the selection at the end, one replacement, a
// repaint asked for), measured on the same machine at the same time.
//
//   log_bench.exe lines [LINES [BLOCK]]     (defaults 20000 and 2000)
//     LogLine into the program's log and the plainest append of the same
//     lines, one insertion a line, into a bare control of the same class,
//     style, size and font in a window of its own beside the program's. The
//     blocks of the two take turns, so that both meet the same machine; each
//     block's time includes the paint that follows it (for the program's log
//     its own message handling). Figures:
//       log_line_floor   LogLine per line against the bare append    limit 1.3
//       log_line_growth  LogLine: the last two blocks against the first two
//                        (two, so that one hiccup of the machine does not
//                        decide)                                     limit 1.2
//   log_bench.exe setup-copy [LINES]        (default 20000)
//   log_bench.exe setup-bare [LINES]
//     A setup log of LINES lines copied into the program's fresh log, and the
//     same stamped text inserted the plainest way at once into the same fresh
//     control; each prints "time <mode> <ms>". Each runs in a process of its
//     own: Wine's control leaves a process slower for whatever comes after
//     a large text. scripts/bench sets them against each other:
//       setup_log_block  copied against the bare insertion          limit 1.5
//
// Every run ends its process at once after its figures: taking a control of
// tens of thousands of lines apart costs Wine minutes and measures nothing.
// Exit status 1 when a figure is above its limit.

#include <windows.h>

#include <commctrl.h>
#include <richedit.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "clock.h"
#include "program_window.h"
#include "platform/win32/platform_win32.h"  // first of ours: it tames <windows.h> for platform.h

#include "media/setup.h"
#include "shell/app.h"
#include "shell/layout.h"
#include "shell/log.h"

namespace {

std::wstring Wide(const std::string& text) {
  const int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), n);
  return wide;
}

// The plainest fast append: drawing held back, the selection at the end, one
// replacement, a repaint asked for.
void AppendBare(HWND control, const std::string& text) {
  SendMessageW(control, WM_SETREDRAW, FALSE, 0);
  SendMessageW(control, EM_SETSEL, static_cast<WPARAM>(-1), static_cast<LPARAM>(-1));
  const std::wstring wide = Wide(text);
  SendMessageW(control, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(wide.c_str()));
  SendMessageW(control, WM_SETREDRAW, TRUE, 0);
  InvalidateRect(control, nullptr, FALSE);
}

// A window of its own holding one control made like the program's log, where
// the two do not overlap on the screen.
class BareLog {
 public:
  explicit BareLog(HWND log) : log_(log) {
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"FerruleBareLog";
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    RegisterClassW(&wc);
    GetWindowRect(log, &at_);
    const int width = at_.right - at_.left, height = at_.bottom - at_.top;
    // Beside the program's window, where the screen has room (scripts/bench
    // gives it a wide one), else below it.
    RECT window;
    GetWindowRect(GetAncestor(log, GA_ROOT), &window);
    int x = window.right, y = at_.top;
    if (x + width > GetSystemMetrics(SM_CXSCREEN)) {
      x = at_.left;
      y = window.bottom;
    }
    frame_ = CreateWindowExW(0, wc.lpszClassName, L"bare log", WS_POPUP | WS_VISIBLE, x, y, width, height, nullptr,
                             nullptr, wc.hInstance, nullptr);
    wchar_t cls[64];
    GetClassNameW(log_, cls, 64);
    control_ = CreateWindowExW(static_cast<DWORD>(GetWindowLongPtrW(log_, GWL_EXSTYLE)), cls, L"",
                               static_cast<DWORD>(GetWindowLongPtrW(log_, GWL_STYLE)) | WS_VISIBLE, 0, 0,
                               at_.right - at_.left, at_.bottom - at_.top, frame_, nullptr,
                               GetModuleHandleW(nullptr), nullptr);
    SendMessageW(control_, WM_SETFONT, SendMessageW(log_, WM_GETFONT, 0, 0), FALSE);
    SendMessageW(control_, EM_SETTEXTMODE, TM_PLAINTEXT, 0);
    SendMessageW(control_, EM_EXLIMITTEXT, 0, static_cast<LPARAM>(INT_MAX));
  }

  HWND control() const { return control_; }

 private:
  HWND log_;
  RECT at_{};
  HWND frame_ = nullptr;
  HWND control_ = nullptr;
};

void Paint() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
}

int Figure(const char* name, double value, double limit) {
  std::printf("ratio %s %.2f %.1f\n", name, value, limit);
  std::fflush(stdout);
  return value <= limit ? 0 : 1;
}

[[noreturn]] void End(int status) {
  std::fflush(stdout);
  TerminateProcess(GetCurrentProcess(), static_cast<UINT>(status));
  ExitProcess(static_cast<UINT>(status));
}

// Lines as setup writes them into its log.
std::string SetupLogText(int lines) {
  std::string text;
  for (int i = 0; i < lines; ++i) {
    text += "[0E4C:0A18][2026-12-15T09:30:05]i301: Applying execute package: NavServerComponents, action: Install, "
            "path: C:\\ProgramData\\Package Cache\\" + std::to_string(i) + "\r\n";
  }
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "lines";
  const bool setup = mode == "setup-copy" || mode == "setup-bare";
  if (!setup && mode != "lines") {
    std::fprintf(stderr, "usage: log_bench.exe lines [LINES [BLOCK]] | setup-copy [LINES] | setup-bare [LINES]\n");
    return 2;
  }
  const int block = !setup && argc > 3 ? std::max(1, std::atoi(argv[3])) : 2000;
  const int asked = argc > 2 ? std::atoi(argv[2]) : 20000;
  const int lines = setup ? std::max(1, asked) : std::max(2 * block, asked / block * block);

  ferrule::win32::Win32Platform machine;
  ferrule::Platform platform = machine.Get();
  ferrule::App app(platform, machine.ui);
  if (!ferrule::bench::CreateProgramWindow(machine) || !machine.ui.LogControl()) {
    std::fprintf(stderr, "log_bench: the window was not created\n");
    return 2;
  }
  HWND log = machine.ui.LogControl();
  Paint();

  if (setup) {
    const std::string text = SetupLogText(lines);
    double t = 0;
    if (mode == "setup-copy") {
      const std::string path = machine.sys.GetEnv("TEMP") + "\\ferrule-bench-setup.log";
      machine.fs.WriteFile(path, text);
      t = NowMs();
      ferrule::CopySetupLog(app, path);
      machine.ui.DrainMessagesDroppingEvents();
    } else {
      const std::string stamp = ferrule::FormatLogTimestamp(machine.sys.Now()) + " ";
      std::string stamped = stamp + "Contents of logfile:\r\n";
      for (size_t start = 0; start < text.size();) {
        const size_t end = text.find("\r\n", start);
        stamped += stamp + text.substr(start, end - start) + "\r\n";
        start = end + 2;
      }
      t = NowMs();
      AppendBare(log, stamped);
      Paint();
    }
    std::printf("time %s %.1f\n", mode.c_str(), NowMs() - t);
    End(0);
  }

  BareLog bare(log);
  Paint();
  const std::string text =
      "Copy C:\\Media\\ServiceTier\\program files\\Microsoft Dynamics NAV\\230\\Service to the instance folder, line ";
  const std::string stamp = ferrule::FormatLogTimestamp(machine.sys.Now()) + " ";
  std::vector<double> ours, floor;
  for (int done = 0; done < lines; done += block) {
    double t = NowMs();
    for (int i = 0; i < block; ++i) AppendBare(bare.control(), stamp + text + std::to_string(done + i) + "\r\n");
    Paint();
    floor.push_back(NowMs() - t);
    t = NowMs();
    for (int i = 0; i < block; ++i) ferrule::LogLine(app, text + std::to_string(done + i));
    machine.ui.DrainMessagesDroppingEvents();
    ours.push_back(NowMs() - t);
    std::printf("lines %7d  LogLine %8.1f ms  bare %8.1f ms per %d\n", done + block, ours.back(), floor.back(), block);
    std::fflush(stdout);
  }
  double oursTotal = 0, floorTotal = 0;
  for (double v : ours) oursTotal += v;
  for (double v : floor) floorTotal += v;
  std::printf("per line: LogLine %.3f ms, bare %.3f ms\n", oursTotal / lines, floorTotal / lines);
  int status = Figure("log_line_floor", oursTotal / floorTotal, 1.3);
  status |= Figure("log_line_growth", (ours[ours.size() - 2] + ours.back()) / (ours[0] + ours[1]), 1.2);
  End(status);
}
