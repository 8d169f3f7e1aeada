#include "platform/win32/console.h"

#include <algorithm>
#include <atomic>

#include "platform/win32/text.h"

namespace ferrule::win32 {

namespace {

// A console gets wide text; a file or a pipe gets the UTF-8 bytes as they are.
void Write(DWORD which, const std::string& text) {
  HANDLE stream = GetStdHandle(which);
  if (stream == nullptr || stream == INVALID_HANDLE_VALUE || text.empty()) return;
  DWORD mode = 0;
  DWORD written = 0;
  if (GetFileType(stream) == FILE_TYPE_CHAR && GetConsoleMode(stream, &mode)) {
    const std::wstring wide = Wide(text);
    WriteConsoleW(stream, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
    return;
  }
  std::size_t done = 0;
  while (done < text.size()) {
    if (!WriteFile(stream, text.data() + done, static_cast<DWORD>(text.size() - done), &written, nullptr) ||
        written == 0)
      return;
    done += written;
  }
}

bool IsConsoleInput(HANDLE input) {
  DWORD mode = 0;
  return input != nullptr && input != INVALID_HANDLE_VALUE && GetFileType(input) == FILE_TYPE_CHAR &&
         GetConsoleMode(input, &mode);
}

// Set from the console's control thread, taken on the main one.
std::atomic<int> endRequests{0};
std::atomic<bool> closing{false};
HANDLE endRequested = nullptr;  // manual reset: set while requests wait
HANDLE runWritten = nullptr;    // manual reset: set once the run wrote its end

// What is left of Windows' time-out for a handler once the writes that must
// follow the hold have had theirs.
constexpr int kCloseMarginMs = 500;

}  // namespace

int CloseHoldMs() {
  UINT timeout = 0;
  if (!SystemParametersInfoW(SPI_GETHUNGAPPTIMEOUT, 0, &timeout, 0) || timeout == 0) timeout = 5000;
  return std::max(static_cast<int>(timeout) - kCloseMarginMs, 0);
}

BOOL WINAPI HandleConsoleControl(DWORD type) {
  if (type != CTRL_C_EVENT && type != CTRL_BREAK_EVENT && type != CTRL_CLOSE_EVENT) return FALSE;
  // Closing first: the thread that takes the request reads why it came.
  if (type == CTRL_CLOSE_EVENT) closing = true;
  ++endRequests;
  if (endRequested) SetEvent(endRequested);
  // Windows ends the process once this returns: the run ends what runs and
  // writes how it ended first.
  if (type == CTRL_CLOSE_EVENT && runWritten) WaitForSingleObject(runWritten, static_cast<DWORD>(CloseHoldMs()));
  return TRUE;
}

void Win32Console::Out(const std::string& text) { Write(STD_OUTPUT_HANDLE, text); }
void Win32Console::Err(const std::string& text) { Write(STD_ERROR_HANDLE, text); }

bool Win32Console::Interactive() { return IsConsoleInput(GetStdHandle(STD_INPUT_HANDLE)); }

std::optional<std::string> Win32Console::ReadSecret(const std::string& prompt) {
  HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  if (!IsConsoleInput(input)) return std::nullopt;
  Err(prompt);
  DWORD mode = 0;
  GetConsoleMode(input, &mode);
  SetConsoleMode(input, (mode & ~ENABLE_ECHO_INPUT) | ENABLE_LINE_INPUT | ENABLE_PROCESSED_INPUT);
  std::wstring line;
  wchar_t buffer[256];
  DWORD read = 0;
  bool ok = false;
  while (ReadConsoleW(input, buffer, 256, &read, nullptr) && read > 0) {
    line.append(buffer, read);
    if (line.find(L'\n') != std::wstring::npos || line.find(L'\r') != std::wstring::npos) {
      ok = true;
      break;
    }
  }
  SetConsoleMode(input, mode);
  Err("\n");
  if (!ok) return std::nullopt;
  line.erase(line.find_first_of(L"\r\n"));
  return Utf8(line);
}

bool Win32Console::Closing() { return closing; }

void Win32Console::RunWritten() {
  if (runWritten) SetEvent(runWritten);
}

Win32ConsoleWaits::Win32ConsoleWaits() {
  if (!endRequested) endRequested = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (!runWritten) runWritten = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  SetConsoleCtrlHandler(HandleConsoleControl, TRUE);
}

WaitResult Win32ConsoleWaits::WaitForProcessOrInput(Process& process, int timeoutMs) {
  auto* ours = dynamic_cast<Win32Process*>(&process);
  const DWORD timeout = timeoutMs < 0 ? INFINITE : static_cast<DWORD>(timeoutMs);
  if (!ours) {
    if (process.HasEnded()) return WaitResult::Ended;
    const DWORD r = WaitForSingleObject(endRequested, timeout);
    if (r == WAIT_OBJECT_0) return WaitResult::Input;
    return process.HasEnded() ? WaitResult::Ended : WaitResult::Timeout;
  }
  HANDLE handles[2] = {ours->Handle(), endRequested};
  const DWORD r = WaitForMultipleObjects(2, handles, FALSE, timeout);
  if (r == WAIT_OBJECT_0) return WaitResult::Ended;
  if (r == WAIT_OBJECT_0 + 1) return WaitResult::Input;
  return WaitResult::Timeout;
}

bool Win32ConsoleWaits::TakeEndRequest() {
  int waiting = endRequests.load();
  while (waiting > 0 && !endRequests.compare_exchange_weak(waiting, waiting - 1)) {
  }
  if (waiting <= 0) return false;
  if (waiting == 1) ResetEvent(endRequested);
  return true;
}

}  // namespace ferrule::win32
