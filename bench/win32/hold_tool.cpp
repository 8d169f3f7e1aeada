// A console tool that is slow on purpose, standing for a restore or a setup
// the window waits for: it writes one line at once, then holds for HOLD_MS,
// writing a burst of LINES lines every EVERY_MS, and says it is done; or it
// is ended before. With "child" it starts a copy of itself first that holds
// as long and writes nothing, as a tool starts a helper of its own, so that
// a caller can see both gone after ending it.
//
//   hold_tool.exe HOLD_MS [LINES EVERY_MS] [child]
//
// The first line names the two: "hold_tool <own pid> <child's pid or 0>".

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

void Write(const std::string& text) {
  HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  for (size_t done = 0; done < text.size();) {
    DWORD wrote = 0;
    if (!WriteFile(out, text.data() + done, static_cast<DWORD>(text.size() - done), &wrote, nullptr)) return;
    done += wrote;
  }
}

DWORD StartChild(DWORD holdMs) {
  wchar_t self[MAX_PATH];
  if (!GetModuleFileNameW(nullptr, self, MAX_PATH)) return 0;
  std::wstring line = L"\"" + std::wstring(self) + L"\" " + std::to_wstring(holdMs);
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  // It inherits our handles, the output pipe among them, as a tool's own
  // helpers usually do.
  if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr, nullptr, &si, &pi))
    return 0;
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  return pi.dwProcessId;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    Write("usage: hold_tool HOLD_MS [LINES EVERY_MS] [child]\r\n");
    return 2;
  }
  const DWORD holdMs = static_cast<DWORD>(std::atol(argv[1]));
  const int lines = argc > 3 ? std::atoi(argv[2]) : 0;
  const DWORD everyMs = argc > 3 ? static_cast<DWORD>(std::max(1, std::atoi(argv[3]))) : holdMs + 1;
  const bool child = std::strcmp(argv[argc - 1], "child") == 0;

  const ULONGLONG start = GetTickCount64();
  const DWORD childPid = child ? StartChild(holdMs) : 0;
  Write("hold_tool " + std::to_string(GetCurrentProcessId()) + " " + std::to_string(childPid) + "\r\n");

  int burst = 0;
  for (;;) {
    const ULONGLONG now = GetTickCount64();
    if (now - start >= holdMs) break;
    const ULONGLONG next = start + (static_cast<ULONGLONG>(burst) + 1) * everyMs;
    const ULONGLONG until = std::min<ULONGLONG>(next, start + holdMs);
    if (until > now) Sleep(static_cast<DWORD>(until - now));
    if (until != next) break;
    ++burst;
    std::string text;
    for (int i = 0; i < lines; ++i) {
      text += "hold_tool burst " + std::to_string(burst) + " line " + std::to_string(i) +
              ": 10 percent processed, 1234 pages of database 'Demo Database NAV (14-0)', file 'Demo_Data'\r\n";
    }
    Write(text);
  }
  Write("hold_tool done\r\n");
  return 0;
}
