// The program under test as the driver sees it from outside: its main
// window, its process, its controls by number, its dialogs, and memory in
// its address space for the messages that carry pointers.
#pragma once

#include <windows.h>

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace uidriver {

// How long waits may take, and which window counts as the program.
struct Settings {
  DWORD timeoutMs = 30000;
  std::wstring titlePrefix = L"Ferrule";
};

// Every command of an invocation gets the whole time-out, once: whatever it
// waits for and however many messages it sends, it ends when that time is
// up. A command that is still inside a system call a few seconds later (one
// that no time-out reaches) is ended from the driver's own watchdog thread,
// with exit status 3 and a message that names it.
void BeginCommand(const std::string& name, DWORD ms);
// Starts the watchdog; before the first command it allows `ms`.
void StartWatchdog(DWORD ms);

// A wait that ends at ms from now, or at the end of the command's time if
// that comes first.
class Deadline {
 public:
  explicit Deadline(DWORD ms);
  bool Passed() const { return GetTickCount64() >= end_; }
  DWORD Left() const;

 private:
  ULONGLONG end_;
};

// The time the current command has left.
DWORD CommandLeft();

// Pauses between two looks at the program (never beyond the command's time).
void Pause();

std::wstring ClassOf(HWND window);
std::wstring TextOf(HWND window);  // WM_GETTEXT, marshalled by the system
// A top-level window's title as the system keeps it, without sending the
// window a message: the window's thread may not pump yet (or be busy).
std::wstring TitleOf(HWND window);

// SendMessageTimeout, at most ms and never beyond the command's time:
// nullopt when the program did not answer (it is busy with a command, or
// still starting), instead of hanging the driver. A window whose thread
// counts as hung gets no message at all (nothing stays queued there to run
// later); the driver tries again until its time is up.
std::optional<LRESULT> TrySend(HWND window, UINT message, WPARAM w, LPARAM l, DWORD ms);
// Waits up to the command's time and throws Timeout when the program does
// not answer.
LRESULT Send(HWND window, UINT message, WPARAM w, LPARAM l);
void Post(HWND window, UINT message, WPARAM w, LPARAM l);     // throws Failure

// Memory inside the program, for messages whose parameters are pointers.
class RemoteMemory {
 public:
  RemoteMemory(DWORD pid, size_t size);
  ~RemoteMemory();
  RemoteMemory(const RemoteMemory&) = delete;
  RemoteMemory& operator=(const RemoteMemory&) = delete;

  // Address in the program's space, offset bytes into the block.
  LPARAM At(size_t offset = 0) const { return reinterpret_cast<LPARAM>(base_) + offset; }
  void Write(size_t offset, const void* data, size_t size);
  void Read(size_t offset, void* data, size_t size) const;
  std::wstring ReadString(size_t offset, size_t chars) const;

 private:
  HANDLE process_ = nullptr;
  void* base_ = nullptr;
  size_t size_ = 0;
};

struct Program {
  HWND window = nullptr;
  DWORD pid = 0;
};

// The visible top-level window whose title begins with the prefix; nullopt
// when there is none.
std::optional<Program> FindProgram(const Settings& settings);
Program RequireProgram(const Settings& settings);

// Control number n of the program: Win32 id n on the window itself or on
// one of its tab pages (ids 1000..1002); 0 is the tab panel, 46 the status bar.
HWND FindControl(const Program& program, int number);
HWND RequireControl(const Program& program, int number);  // throws Failure
// Tab page n (0 Install, 1 Services, 2 Databases); nullptr when none.
HWND FindPage(const Program& program, int n);

// Control numbers from 0 to 46 that exist, in order.
std::vector<int> ExistingControls(const Program& program);

// Dialogs (#32770) of the program's process, topmost first.
std::vector<HWND> Dialogs(const Program& program);

}  // namespace uidriver
