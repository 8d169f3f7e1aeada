/*
 * Finds the program's windows, exchanges messages and memory with them, and keeps the time budget
 * that bounds this work. Windows are found by enumeration: a callback tests each window against a
 * search structure passed through LPARAM and stores its matches there. BeginCommand sets the one
 * end time that CommandLeft, Pause, Deadline, TrySend and Send measure against. A watchdog thread
 * reads the same end time and terminates the driver when a system call holds the main thread
 * beyond it. StartWatchdog must therefore run once before the first BeginCommand, because it also
 * initialises their shared lock.
 */
#include "target.h"

#include <commctrl.h>

#include <atomic>
#include <climits>

#include "text.h"

namespace uidriver {

namespace {

constexpr int kFirstPageId = 1000;
constexpr int kLastPageId = 1002;
constexpr int kTabPanel = 0;
constexpr int kStatusBar = 46;

// The number alone is not enough: the window must also hang directly below the main window, or
// below a tab control that does.
bool IsPage(HWND window, HWND main) {
  int id = GetDlgCtrlID(window);
  if (id < kFirstPageId || id > kLastPageId) return false;
  HWND parent = GetParent(window);
  if (parent == main) return true;
  // Some programs hang their pages below the tab panel instead.
  return parent && GetParent(parent) == main && ClassOf(parent) == WC_TABCONTROLW;
}

// A control of the program: a child of the window or of one of its pages.
bool IsControl(HWND window, HWND main) {
  // Only these two levels count, so inner parts of a control, such as the edit field inside a
  // combo box, are not taken for controls of their own. Pages are containers and are left out.
  HWND parent = GetParent(window);
  if (parent == main) return !IsPage(window, main);
  return parent && IsPage(parent, main);
}

struct ControlSearch {
  HWND main;
  int number;
  HWND found = nullptr;
  HWND statusByClass = nullptr;
};

BOOL CALLBACK MatchControl(HWND window, LPARAM data) {
  auto* search = reinterpret_cast<ControlSearch*>(data);
  if (!IsControl(window, search->main)) return TRUE;
  std::wstring cls = ClassOf(window);
  // Remembers the first status bar by class but searches on, so a control that really has the
  // number wins; FindControl uses this one only if none does.
  if (search->number == kStatusBar && cls == STATUSCLASSNAMEW && !search->statusByClass)
    search->statusByClass = window;
  if (GetDlgCtrlID(window) != search->number) return TRUE;
  // Id 0 is what every control gets that nobody numbered: only the tab panel counts.
  if (search->number == kTabPanel && cls != WC_TABCONTROLW) return TRUE;
  search->found = window;
  return FALSE;
}

struct TopLevelSearch {
  const Settings* settings;
  std::vector<Program> found;
};

BOOL CALLBACK MatchMainWindow(HWND window, LPARAM data) {
  auto* search = reinterpret_cast<TopLevelSearch*>(data);
  // For an owned popup GetParent returns the owner, so this leaves only unowned top-level windows.
  if (!IsWindowVisible(window) || GetParent(window) != nullptr) return TRUE;
  if (ClassOf(window) == L"#32770") return TRUE;  // a message box may carry the name too
  std::wstring title = TitleOf(window);
  // A title shorter than the prefix compares as unequal, and an empty prefix matches any title.
  if (title.compare(0, search->settings->titlePrefix.size(), search->settings->titlePrefix) != 0)
    return TRUE;
  Program program;
  program.window = window;
  GetWindowThreadProcessId(window, &program.pid);
  search->found.push_back(program);
  return TRUE;
}

struct DialogSearch {
  DWORD pid;
  std::vector<HWND> found;
};

BOOL CALLBACK MatchDialog(HWND window, LPARAM data) {
  auto* search = reinterpret_cast<DialogSearch*>(data);
  DWORD pid = 0;
  GetWindowThreadProcessId(window, &pid);
  // #32770 is the system's dialog class. Dialogs are matched by process, so one counts whichever
  // of the program's windows owns it.
  if (pid == search->pid && IsWindowVisible(window) && ClassOf(window) == L"#32770")
    search->found.push_back(window);
  return TRUE;
}

}  // namespace

namespace {

// When the current command's time is up; read by the watchdog thread.
std::atomic<ULONGLONG> commandEnd{ULLONG_MAX};
// How long after that the watchdog waits for the command to see it itself.
constexpr ULONGLONG kWatchdogGraceMs = 5000;
// Guards commandName and commandMs, which the main thread writes and the watchdog reads;
// commandEnd is atomic and needs no lock.
CRITICAL_SECTION commandNameLock;
std::string commandName = "start";
DWORD commandMs = 0;

// The test for a passed end comes first because the unsigned difference would otherwise wrap to a
// huge value. Longer spans are cut to what a DWORD holds.
DWORD Left(ULONGLONG end) {
  ULONGLONG now = GetTickCount64();
  return now >= end ? 0 : static_cast<DWORD>(end - now < MAXDWORD ? end - now : MAXDWORD);
}

DWORD WINAPI Watch(void*) {
  for (;;) {
    // Read anew each round, so BeginCommand moves the limit along without having to wake this
    // thread.
    ULONGLONG limit = commandEnd.load() + kWatchdogGraceMs;
    ULONGLONG now = GetTickCount64();
    if (now >= limit) {
      EnterCriticalSection(&commandNameLock);
      std::string name = commandName;
      DWORD ms = commandMs;
      LeaveCriticalSection(&commandNameLock);
      // With a time-out of 30000 ms this reports 35 s, the grace included. Exit status 3 below is
      // the one Main gives for a time-out.
      PrintError(name + ": still not done " + std::to_string((ms + kWatchdogGraceMs) / 1000) +
                 " s after it began (time-out " + std::to_string(ms / 1000) +
                 " s): a call into the system did not return; the driver ends itself");
      // Not ExitProcess: the main thread may hold a lock that the exit needs.
      TerminateProcess(GetCurrentProcess(), 3);
    }
    Sleep(limit - now < 200 ? static_cast<DWORD>(limit - now) : 200);
  }
}

}  // namespace

void StartWatchdog(DWORD ms) {
  InitializeCriticalSection(&commandNameLock);
  commandMs = ms;
  // Must be set before the thread starts: the initial ULLONG_MAX plus the grace would wrap to a
  // small number and look long overdue.
  commandEnd = GetTickCount64() + ms;
  HANDLE thread = CreateThread(nullptr, 0, Watch, nullptr, 0, nullptr);
  // Closing the handle does not stop the thread, which runs until the process ends.
  if (thread) CloseHandle(thread);
}

void BeginCommand(const std::string& name, DWORD ms) {
  EnterCriticalSection(&commandNameLock);
  commandName = name;
  commandMs = ms;
  LeaveCriticalSection(&commandNameLock);
  commandEnd = GetTickCount64() + ms;
}

DWORD CommandLeft() { return Left(commandEnd.load()); }

// Never outlasts the command: asked for 1000 ms when the command has 400 left, it ends after 400.
Deadline::Deadline(DWORD ms) : end_(GetTickCount64() + ms) {
  if (end_ > commandEnd.load()) end_ = commandEnd.load();
}

// Qualified because the member's own name hides the free function.
DWORD Deadline::Left() const { return uidriver::Left(end_); }

// Sleeps a tenth of a second, or less if the command ends sooner, so polling loops do not overrun
// it.
void Pause() {
  DWORD left = CommandLeft();
  Sleep(left < 100 ? left : 100);
}

std::wstring ClassOf(HWND window) {
  wchar_t name[256] = {};
  GetClassNameW(window, name, 256);
  return name;
}

std::wstring TextOf(HWND window) {
  LRESULT length = Send(window, WM_GETTEXTLENGTH, 0, 0);
  // One more than the length, for the null that WM_GETTEXT writes: "abc" reports 3, gets room for
  // 4 and returns 3. The resize below cuts to what was really copied, as the text may have changed
  // in between.
  std::wstring text(length + 1, L'\0');
  LRESULT copied = Send(window, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()));
  text.resize(static_cast<size_t>(copied) < text.size() ? copied : text.size() - 1);
  return text;
}

std::wstring TitleOf(HWND window) {
  // InternalGetWindowText reads the title the system keeps; it never sends
  // WM_GETTEXT, so a window whose thread is not pumping cannot block it.
  wchar_t title[512] = {};
  int length = InternalGetWindowText(window, title, 512);
  return std::wstring(title, length > 0 ? length : 0);
}

std::optional<LRESULT> TrySend(HWND window, UINT message, WPARAM w, LPARAM l, DWORD ms) {
  Deadline deadline(ms);
  for (;;) {
    // Never a time-out of 0: Wine takes it for none at all and waits until
    // the window answers, however long that is.
    DWORD left = deadline.Left();
    // Empty means no answer; an answer of 0 comes back as a value, so callers can tell the two
    // apart.
    if (left == 0) return std::nullopt;
    DWORD_PTR result = 0;
    if (SendMessageTimeoutW(window, message, w, l, SMTO_BLOCK | SMTO_ABORTIFHUNG, left, &result))
      return static_cast<LRESULT>(result);
    if (deadline.Passed() || !IsWindow(window)) return std::nullopt;
    // Refused at once: the window's thread has not looked at its queue for
    // a while (a long step, or a start-up that has not reached its loop).
    Pause();
  }
}

// A closed window is a Failure and a silent one a Timeout. The difference matters to Until, which
// polls on after the first and gives up after the second.
LRESULT Send(HWND window, UINT message, WPARAM w, LPARAM l) {
  auto result = TrySend(window, message, w, l, CommandLeft());
  if (result) return *result;
  if (!IsWindow(window)) throw Failure("the window closed before it answered message " + std::to_string(message));
  throw Timeout("the program did not answer message " + std::to_string(message) + " in time");
}

void Post(HWND window, UINT message, WPARAM w, LPARAM l) {
  if (!PostMessageW(window, message, w, l))
    throw Failure("cannot post message " + std::to_string(message));
}

RemoteMemory::RemoteMemory(DWORD pid, size_t size) : size_(size) {
  process_ = OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE |
                             PROCESS_QUERY_INFORMATION,
                         FALSE, pid);
  if (!process_) throw Failure("cannot open the program's process");
  BOOL ourWow = FALSE, theirWow = FALSE;
  IsWow64Process(GetCurrentProcess(), &ourWow);
  IsWow64Process(process_, &theirWow);
  if (ourWow != theirWow) {
    // Closed by hand here and below, because the destructor does not run for an object whose
    // constructor throws.
    CloseHandle(process_);
    // The structures we place there would have the wrong layout.
    throw Failure("the program and the driver differ in bitness");
  }
  base_ = VirtualAllocEx(process_, nullptr, size, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
  if (!base_) {
    CloseHandle(process_);
    throw Failure("cannot allocate memory in the program");
  }
}

RemoteMemory::~RemoteMemory() {
  // MEM_RELEASE frees the whole allocation and requires a size of 0.
  VirtualFreeEx(process_, base_, 0, MEM_RELEASE);
  CloseHandle(process_);
}

void RemoteMemory::Write(size_t offset, const void* data, size_t size) {
  SIZE_T done = 0;
  // The range is checked against the size asked for, and a partial transfer counts as failure.
  if (offset + size > size_ ||
      !WriteProcessMemory(process_, static_cast<char*>(base_) + offset, data, size, &done) ||
      done != size)
    throw Failure("cannot write into the program's memory");
}

void RemoteMemory::Read(size_t offset, void* data, size_t size) const {
  SIZE_T done = 0;
  if (offset + size > size_ ||
      !ReadProcessMemory(process_, static_cast<char*>(base_) + offset, data, size, &done) ||
      done != size)
    throw Failure("cannot read the program's memory");
}

// Reads all the characters and cuts at the first null, so the whole range must lie inside the
// block. Without a null the full length is returned.
std::wstring RemoteMemory::ReadString(size_t offset, size_t chars) const {
  std::wstring text(chars, L'\0');
  if (chars) Read(offset, text.data(), chars * sizeof(wchar_t));
  size_t end = text.find(L'\0');
  if (end != std::wstring::npos) text.resize(end);
  return text;
}

// EnumWindows goes from the top of the window order down, so the first match is the topmost one.
std::optional<Program> FindProgram(const Settings& settings) {
  TopLevelSearch search{&settings, {}};
  EnumWindows(MatchMainWindow, reinterpret_cast<LPARAM>(&search));
  if (search.found.empty()) return std::nullopt;
  if (search.found.size() > 1)
    PrintError("warning: " + std::to_string(search.found.size()) +
               " windows match; using the topmost");
  return search.found.front();
}

Program RequireProgram(const Settings& settings) {
  auto program = FindProgram(settings);
  if (!program) throw Failure("no window titled \"" + Utf8(settings.titlePrefix) + "...\"");
  return *program;
}

HWND FindControl(const Program& program, int number) {
  ControlSearch search{program.window, number};
  EnumChildWindows(program.window, MatchControl, reinterpret_cast<LPARAM>(&search));
  if (!search.found && number == kStatusBar) return search.statusByClass;
  return search.found;
}

HWND RequireControl(const Program& program, int number) {
  HWND control = FindControl(program, number);
  if (!control) throw Failure("no control " + std::to_string(number));
  return control;
}

struct PageSearch {
  HWND main;
  int id;
  HWND found = nullptr;
};

static BOOL CALLBACK MatchPage(HWND window, LPARAM data) {
  auto* search = reinterpret_cast<PageSearch*>(data);
  if (GetDlgCtrlID(window) != search->id || !IsPage(window, search->main)) return TRUE;
  search->found = window;
  return FALSE;
}

// n runs from 0 to 2, for ids 1000 to 1002; IsPage turns any other id down, and the result is then
// null.
HWND FindPage(const Program& program, int n) {
  PageSearch search{program.window, kFirstPageId + n};
  EnumChildWindows(program.window, MatchPage, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

// Tries each number in turn, so the result is ascending and free of duplicates even when two
// windows share an id.
std::vector<int> ExistingControls(const Program& program) {
  std::vector<int> numbers;
  for (int n = 0; n <= kStatusBar; ++n)
    if (FindControl(program, n)) numbers.push_back(n);
  return numbers;
}

std::vector<HWND> Dialogs(const Program& program) {
  DialogSearch search{program.pid, {}};
  EnumWindows(MatchDialog, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

}  // namespace uidriver
