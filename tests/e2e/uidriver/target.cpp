#include "target.h"

#include <commctrl.h>

#include "text.h"

namespace uidriver {

namespace {

constexpr int kFirstPageId = 1000;
constexpr int kLastPageId = 1002;
constexpr int kTabPanel = 0;
constexpr int kStatusBar = 46;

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
  if (!IsWindowVisible(window) || GetParent(window) != nullptr) return TRUE;
  if (ClassOf(window) == L"#32770") return TRUE;  // a message box may carry the name too
  std::wstring title = TextOf(window);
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
  if (pid == search->pid && IsWindowVisible(window) && ClassOf(window) == L"#32770")
    search->found.push_back(window);
  return TRUE;
}

}  // namespace

DWORD Deadline::Left() const {
  ULONGLONG now = GetTickCount64();
  return now >= end_ ? 0 : static_cast<DWORD>(end_ - now);
}

void Pause() { Sleep(100); }

std::wstring ClassOf(HWND window) {
  wchar_t name[256] = {};
  GetClassNameW(window, name, 256);
  return name;
}

std::wstring TextOf(HWND window) {
  LRESULT length = Send(window, WM_GETTEXTLENGTH, 0, 0);
  std::wstring text(length + 1, L'\0');
  LRESULT copied = Send(window, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()));
  text.resize(static_cast<size_t>(copied) < text.size() ? copied : text.size() - 1);
  return text;
}

std::optional<LRESULT> TrySend(HWND window, UINT message, WPARAM w, LPARAM l, DWORD ms) {
  DWORD_PTR result = 0;
  if (!SendMessageTimeoutW(window, message, w, l, SMTO_NORMAL, ms, &result)) return std::nullopt;
  return static_cast<LRESULT>(result);
}

static DWORD answerTimeMs = 30000;

void SetAnswerTime(DWORD ms) { answerTimeMs = ms; }

LRESULT Send(HWND window, UINT message, WPARAM w, LPARAM l) {
  auto result = TrySend(window, message, w, l, answerTimeMs);
  if (!result) throw Failure("the program did not answer message " + std::to_string(message));
  return *result;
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
  VirtualFreeEx(process_, base_, 0, MEM_RELEASE);
  CloseHandle(process_);
}

void RemoteMemory::Write(size_t offset, const void* data, size_t size) {
  SIZE_T done = 0;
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

std::wstring RemoteMemory::ReadString(size_t offset, size_t chars) const {
  std::wstring text(chars, L'\0');
  if (chars) Read(offset, text.data(), chars * sizeof(wchar_t));
  size_t end = text.find(L'\0');
  if (end != std::wstring::npos) text.resize(end);
  return text;
}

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

HWND FindPage(const Program& program, int n) {
  PageSearch search{program.window, kFirstPageId + n};
  EnumChildWindows(program.window, MatchPage, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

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
