// What only the real Win32 layer can show, run under Wine: typed registry
// reads, child processes with their own environment and pipes, files and
// version resources, the service manager, and the window with its events.
//
//   platform_test.exe FERRULE_EXE FILE_VERSION   runs every check
//   platform_test.exe child MODE [ARG]           one of the helper programs below

#include <windows.h>

#include <commctrl.h>
#include <richedit.h>
#include <shobjidl.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "check.h"
#include "platform/win32/console.h"
#include "platform/win32/handles.h"
#include "platform/win32/long_path.h"
#include "platform/win32/platform_win32.h"
#include "platform/win32/text.h"

using namespace ferrule;
using ferrule::win32::Utf8;
using ferrule::win32::Wide;

namespace {

// ------------------------------------------------------------- helpers

std::string SelfPath() { return win32::Win32System().ExecutablePath(); }

std::string Quoted(const std::string& s) { return "\"" + s + "\""; }

std::string Hex(const std::vector<std::uint8_t>& bytes) {
  std::string out;
  char two[4];
  for (auto b : bytes) {
    std::snprintf(two, sizeof two, "%02X", b);
    out += two;
  }
  return out;
}

std::vector<std::uint8_t> Bytes(const void* data, size_t size) {
  const auto* p = static_cast<const std::uint8_t*>(data);
  return std::vector<std::uint8_t>(p, p + size);
}

std::string ReadAll(CapturedProcess& child) {
  std::string out;
  while (child.Read(out, 100) != ReadResult::Finished) {
  }
  return out;
}

std::string TempFolder() {
  wchar_t buf[MAX_PATH];
  DWORD n = GetTempPathW(MAX_PATH, buf);
  std::string folder = Utf8(std::wstring_view(buf, n));
  if (!folder.empty() && folder.back() == '\\') folder.pop_back();
  return folder;
}

void WriteOut(DWORD which, const char* text) {
  DWORD written = 0;
  WriteFile(GetStdHandle(which), text, static_cast<DWORD>(std::strlen(text)), &written, nullptr);
}

// The bytes a flooding child writes: no run repeats at a short distance.
std::string Pattern(size_t size) {
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>('!' + i % 89);
  return bytes;
}

// Starts our own program sleeping for ms, inheriting our standard handles;
// its process id, 0 when it did not start.
DWORD SpawnSleeper(int ms) {
  std::wstring cmd = Wide(Quoted(SelfPath()) + " child sleep " + std::to_string(ms));
  STARTUPINFOW si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
  si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  si.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  PROCESS_INFORMATION pi{};
  if (!CreateProcessW(nullptr, cmd.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi)) return 0;
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  return pi.dwProcessId;
}

// A process id into a file, whole or not at all: written aside, then renamed.
bool WriteReport(const std::string& file, DWORD pid) {
  const std::string aside = file + ".part";
  if (!win32::Win32FileSystem().WriteFile(aside, std::to_string(pid))) return false;
  return MoveFileExW(Wide(aside).c_str(), Wide(file).c_str(), MOVEFILE_REPLACE_EXISTING) != FALSE;
}

// ---------------------------------------------------------- child modes

int Child(int argc, char** argv) {
  std::string mode = argc > 2 ? argv[2] : "";
  std::string arg = argc > 3 ? argv[3] : "";
  if (mode == "out-err") {
    WriteOut(STD_OUTPUT_HANDLE, "first line\r\n");
    WriteOut(STD_ERROR_HANDLE, "to standard error\r\n");
    WriteOut(STD_OUTPUT_HANDLE, "tail");
    return 0;
  }
  if (mode == "cwd") {
    wchar_t buf[MAX_PATH];
    DWORD n = GetCurrentDirectoryW(MAX_PATH, buf);
    WriteOut(STD_OUTPUT_HANDLE, Utf8(std::wstring_view(buf, n)).c_str());
    return 0;
  }
  if (mode == "wait-event") {
    HANDLE event = OpenEventW(SYNCHRONIZE, FALSE, Wide(arg).c_str());
    if (!event) return 2;
    WaitForSingleObject(event, 60000);
    return 0;
  }
  if (mode == "exit") return std::atoi(arg.c_str());
  if (mode == "show-state") {  // exits with the show state it was started with, 100 for none
    STARTUPINFOW si{};
    si.cb = sizeof si;
    GetStartupInfoW(&si);
    return (si.dwFlags & STARTF_USESHOWWINDOW) ? si.wShowWindow : 100;
  }
  if (mode == "sleep") {
    Sleep(static_cast<DWORD>(std::atoi(arg.c_str())));
    return 0;
  }
  if (mode == "spawn-sleeper") {
    // A grandchild that inherits our standard output and outlives us.
    DWORD pid = SpawnSleeper(30000);
    if (!pid) return 3;
    WriteOut(STD_OUTPUT_HANDLE, std::to_string(pid).c_str());
    return 0;
  }
  if (mode == "spawn-report") {  // FILE DELAY: a grandchild, its id in FILE, then we wait
    Sleep(static_cast<DWORD>(std::atoi(argc > 4 ? argv[4] : "0")));
    DWORD pid = SpawnSleeper(60000);
    if (!pid || !WriteReport(arg, pid)) return 3;
    Sleep(60000);
    return 0;
  }
  if (mode == "flood-and-spawn") {  // BYTES FILE: a grandchild holding the pipe, then BYTES of output
    DWORD pid = SpawnSleeper(60000);
    if (!pid || !WriteReport(argc > 4 ? argv[4] : "", pid)) return 3;
    const std::string bytes = Pattern(static_cast<size_t>(std::atol(arg.c_str())));
    DWORD written = 0;
    if (!bytes.empty()) WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    return 0;
  }
  if (mode == "write-late") {  // DELAY: silent for a while, then one line
    Sleep(static_cast<DWORD>(std::atoi(arg.c_str())));
    WriteOut(STD_OUTPUT_HANDLE, "late\r\n");
    return 0;
  }
  if (mode == "start-and-die") {  // ends|outlives FILE: starts a program, then dies as in a crash
    win32::Win32Processes proc;
    auto started = proc.ShellStart(SelfPath(), "child sleep 60000", "", false,
                                   arg == "outlives" ? Lifetime::MayOutliveUs : Lifetime::EndsWithUs);
    if (!started) return 3;
    if (!WriteReport(argc > 4 ? argv[4] : "", GetProcessId(static_cast<win32::Win32Process&>(*started).Handle()))) return 3;
    TerminateProcess(GetCurrentProcess(), 0);
    return 4;
  }
  return 1;
}

// ------------------------------------------------------------ registry

const wchar_t kTestKey[] = L"Software\\FerruleTest";

void RegistryChecks() {
  RegDeleteTreeW(HKEY_CURRENT_USER, kTestKey);
  HKEY key = nullptr;
  RegCreateKeyExW(HKEY_CURRENT_USER, kTestKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr);
  CHECK(key != nullptr);
  if (!key) return;
  HKEY sub = nullptr;
  RegCreateKeyExW(key, L"Sub One", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &sub, nullptr);
  RegCloseKey(sub);
  RegCreateKeyExW(key, L"Sub Two", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &sub, nullptr);
  RegCloseKey(sub);

  const wchar_t sz[] = L"text";                        // stored with its terminator
  // Stored without one. Windows counts a terminator the caller left out when
  // one follows in memory; a character that is none keeps it out.
  const wchar_t unterminated[] = {L'a', L'b', L'c', L'x'};
  const wchar_t expand[] = L"%SystemRoot%\\system32";  // stays unexpanded here
  const wchar_t multi[] = L"Tcpip\0NetTcpPortSharing\0";
  const DWORD dword = 0xFFFFFFFFu;
  const unsigned long long qword = 0x0102030405060708ull;
  const unsigned char binary[] = {0x00, 0xFF, 0x10, 0x0A};
  struct Case {
    const wchar_t* name;
    DWORD type;
    const void* data;
    DWORD size;
  } cases[] = {
      {L"Sz", REG_SZ, sz, sizeof sz},
      {L"Unterminated", REG_SZ, unterminated, 3 * sizeof(wchar_t)},
      {L"Expand", REG_EXPAND_SZ, expand, sizeof expand},
      {L"Multi", REG_MULTI_SZ, multi, sizeof multi},
      {L"Dword", REG_DWORD, &dword, sizeof dword},
      {L"Qword", REG_QWORD, &qword, sizeof qword},
      {L"Binary", REG_BINARY, binary, sizeof binary},
      {L"Empty binary", REG_BINARY, binary, 0},
      {L"Gr\u00f6\u00dfe", REG_SZ, sz, sizeof sz},
      {L"", REG_SZ, sz, sizeof sz},  // the key's default value
  };
  for (const Case& c : cases) {
    RegSetValueExW(key, c.name, 0, c.type, static_cast<const BYTE*>(c.data), c.size);
  }
  RegCloseKey(key);

  win32::Win32Registry reg;
  const std::string path = Utf8(kTestKey);
  for (const Case& c : cases) {
    auto value = reg.QueryValue(RegRoot::CurrentUser, path, Utf8(c.name), RegView::Bits64);
    CHECK(value.has_value());
    if (!value) continue;
    CHECK_EQ(value->type, static_cast<std::uint32_t>(c.type));
    CHECK_EQ(Hex(value->data), Hex(Bytes(c.data, c.size)));
  }
  CHECK(!reg.QueryValue(RegRoot::CurrentUser, path, "Missing", RegView::Bits32));
  CHECK(!reg.QueryValue(RegRoot::CurrentUser, path + "\\No such key", "Sz", RegView::Bits32));
  CHECK(reg.QueryValue(RegRoot::LocalMachine, "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion", "SystemRoot", RegView::Bits64));

  std::set<std::string> subkeys;
  for (int i = 0; auto name = reg.EnumSubKey(RegRoot::CurrentUser, path, i, RegView::Bits32); ++i) subkeys.insert(*name);
  CHECK(subkeys == (std::set<std::string>{"Sub One", "Sub Two"}));
  CHECK(!reg.EnumSubKey(RegRoot::CurrentUser, path + "\\Sub One", 0, RegView::Bits32));
  CHECK(!reg.EnumSubKey(RegRoot::CurrentUser, path + "\\No such key", 0, RegView::Bits32));

  std::set<std::string> names;
  int count = 0;
  for (; auto name = reg.EnumValueName(RegRoot::CurrentUser, path, count, RegView::Bits32); ++count) names.insert(*name);
  CHECK_EQ(count, static_cast<int>(std::size(cases)));
  for (const Case& c : cases) CHECK(names.count(Utf8(c.name)) == 1);
  CHECK(!reg.EnumValueName(RegRoot::CurrentUser, path, -1, RegView::Bits32));

  RegDeleteTreeW(HKEY_CURRENT_USER, kTestKey);
}

// The two views of HKLM\SOFTWARE: what a 32-bit setup registers lies only
// in the 32-bit view, what a 64-bit one registers only in the 64-bit view.
// Keys outside SOFTWARE are one for both.
void RegistryViews() {
  const wchar_t key[] = L"SOFTWARE\\FerruleViews";
  struct Part {
    REGSAM view;
    const wchar_t* sub;
  } parts[] = {{KEY_WOW64_32KEY, L"Only32"}, {KEY_WOW64_64KEY, L"Only64"}};
  for (const Part& part : parts) {
    HKEY created = nullptr;
    const std::wstring path = std::wstring(key) + L"\\" + part.sub;
    CHECK(RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS | part.view, nullptr,
                          &created, nullptr) == ERROR_SUCCESS);
    if (!created) return;
    const wchar_t text[] = L"here";
    RegSetValueExW(created, L"Where", 0, REG_SZ, reinterpret_cast<const BYTE*>(text), sizeof text);
    RegCloseKey(created);
  }

  win32::Win32Registry reg;
  const std::string path = Utf8(key);
  CHECK(reg.QueryValue(RegRoot::LocalMachine, path + "\\Only32", "Where", RegView::Bits32));
  CHECK(!reg.QueryValue(RegRoot::LocalMachine, path + "\\Only32", "Where", RegView::Bits64));
  CHECK(reg.QueryValue(RegRoot::LocalMachine, path + "\\Only64", "Where", RegView::Bits64));
  CHECK(!reg.QueryValue(RegRoot::LocalMachine, path + "\\Only64", "Where", RegView::Bits32));
  CHECK_EQ(reg.EnumSubKey(RegRoot::LocalMachine, path, 0, RegView::Bits32).value_or(""), std::string("Only32"));
  CHECK(!reg.EnumSubKey(RegRoot::LocalMachine, path, 1, RegView::Bits32));
  CHECK_EQ(reg.EnumSubKey(RegRoot::LocalMachine, path, 0, RegView::Bits64).value_or(""), std::string("Only64"));
  CHECK(!reg.EnumSubKey(RegRoot::LocalMachine, path, 1, RegView::Bits64));
  const std::string environment = "SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment";
  CHECK(reg.QueryValue(RegRoot::LocalMachine, environment, "ComSpec", RegView::Bits32));
  CHECK(reg.QueryValue(RegRoot::LocalMachine, environment, "ComSpec", RegView::Bits64));

  for (const Part& part : parts) {
    HKEY open = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, key, 0, KEY_ALL_ACCESS | part.view, &open) != ERROR_SUCCESS) continue;
    RegDeleteTreeW(open, nullptr);
    RegCloseKey(open);
    RegDeleteKeyExW(HKEY_LOCAL_MACHINE, key, part.view, 0);
  }
}

// --------------------------------------------------- environment block

void EnvironmentBlock() {
  using Additions = std::vector<std::pair<std::wstring, std::wstring>>;
  struct Case {
    const char* what;
    std::wstring current;  // NUL-separated, as Windows hands it over
    Additions additions;
    std::wstring expected;
  } cases[] = {
      {"an addition replaces a variable whatever its case", std::wstring(L"A=1\0Path=x\0b=2\0\0", 17),
       {{L"PATH", L"y"}}, std::wstring(L"A=1\0b=2\0PATH=y\0\0", 16)},
      {"additions are sorted in without regard to case", std::wstring(L"a=1\0C=3\0\0", 9),
       {{L"b", L"2"}, {L"B0", L"x"}}, std::wstring(L"a=1\0b=2\0B0=x\0C=3\0\0", 18)},
      {"drive variables stay in front", std::wstring(L"=C:=C:\\\0Z=1\0\0", 13),
       {{L"M", L"2"}}, std::wstring(L"=C:=C:\\\0M=2\0Z=1\0\0", 17)},
      {"a value may hold '='", std::wstring(L"\0", 1), {{L"K", L"a=b"}}, std::wstring(L"K=a=b\0\0", 7)},
      {"nothing at all is still a block", std::wstring(L"\0", 1), {}, std::wstring(L"\0\0", 2)},
  };
  for (const Case& c : cases) {
    std::wstring block = win32::MergeEnvironmentBlock(c.current.c_str(), c.additions);
    if (block != c.expected) check::Fail(__FILE__, __LINE__, std::string("environment block: ") + c.what);
  }
}

// ----------------------------------------------------- captured output

void CapturedOutput() {
  win32::Win32Processes proc;
  win32::Win32System sys;
  const std::string self = Quoted(SelfPath());

  // Standard error goes elsewhere; a last line without line feed arrives.
  if (auto child = proc.StartCaptured(self + " child out-err", "", false, {})) {
    CHECK_EQ(ReadAll(*child), std::string("first line\r\ntail"));
  } else {
    CHECK(!"out-err child started");
  }

  // The additions reach the child (one replacing a variable of ours under
  // another letter case) and never our own environment.
  SetEnvironmentVariableW(L"FERRULE_TEST_Y", L"ours");
  auto child = proc.StartCaptured("cmd.exe /c set FERRULE_TEST_", "", false,
                                  {{"FERRULE_TEST_X", "s3cret value"}, {"ferrule_test_y", "theirs"}});
  CHECK(child != nullptr);
  if (child) {
    std::string out = ReadAll(*child);
    std::set<std::string> lines;
    size_t start = 0;
    while (start < out.size()) {
      size_t end = out.find('\n', start);
      std::string line = out.substr(start, end == std::string::npos ? std::string::npos : end - start);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (!line.empty()) lines.insert(line);
      start = end == std::string::npos ? out.size() : end + 1;
    }
    CHECK(lines == (std::set<std::string>{"FERRULE_TEST_X=s3cret value", "ferrule_test_y=theirs"}));
  }
  CHECK_EQ(sys.GetEnv("FERRULE_TEST_X"), std::string());
  CHECK_EQ(sys.GetEnv("FERRULE_TEST_Y"), std::string("ours"));
  SetEnvironmentVariableW(L"FERRULE_TEST_Y", nullptr);

  // The working folder is the child's current folder.
  std::string temp = TempFolder();
  if (auto cwd = proc.StartCaptured(self + " child cwd", temp, false, {})) {
    std::string out = ReadAll(*cwd);
    if (!out.empty() && out.back() == '\\') out.pop_back();
    CHECK(CompareStringOrdinal(Wide(out).c_str(), -1, Wide(temp).c_str(), -1, TRUE) == CSTR_EQUAL);
  } else {
    CHECK(!"cwd child started");
  }

  // A grandchild holding the pipe open does not keep us waiting once the
  // child itself has ended.
  if (auto spawner = proc.StartCaptured(self + " child spawn-sleeper", "", false, {})) {
    DWORD pid = static_cast<DWORD>(std::stoul("0" + ReadAll(*spawner)));
    HANDLE grandchild = OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE, FALSE, pid);
    CHECK(grandchild != nullptr);
    if (grandchild) {
      CHECK_EQ(WaitForSingleObject(grandchild, 0), static_cast<DWORD>(WAIT_TIMEOUT));
      TerminateProcess(grandchild, 0);
      CloseHandle(grandchild);
    }
  } else {
    CHECK(!"spawner started");
  }

  CHECK(proc.StartCaptured("C:\\no\\such\\program.exe", "", false, {}) == nullptr);
}

// ------------------------------------------------------- shell start

void ShellStartChecks() {
  win32::Win32Processes proc;
  const std::wstring eventName = L"FerruleTestRelease" + std::to_wstring(GetCurrentProcessId());
  HANDLE release = CreateEventW(nullptr, TRUE, FALSE, eventName.c_str());

  auto child = proc.ShellStart(SelfPath(), "child wait-event " + Utf8(eventName), TempFolder(), false);
  CHECK(child != nullptr);
  if (child) {
    CHECK(!child->HasEnded());
    SetEvent(release);
    WaitForSingleObject(static_cast<win32::Win32Process&>(*child).Handle(), 30000);
    CHECK(child->HasEnded());
  }
  CloseHandle(release);

  // A program may end with the number that otherwise means "still running".
  auto odd = proc.ShellStart(SelfPath(), "child exit 259", "", false);
  CHECK(odd != nullptr);
  if (odd) {
    WaitForSingleObject(static_cast<win32::Win32Process&>(*odd).Handle(), 30000);
    CHECK(odd->HasEnded());
  }

  // No error box of the shell stands in the way of a missing program.
  // Hidden, or in a normal window for a program the user works with.
  for (bool show : {false, true}) {
    auto shown = proc.ShellStart(SelfPath(), "child show-state", "", show);
    CHECK(shown != nullptr);
    if (!shown) continue;
    HANDLE process = static_cast<win32::Win32Process&>(*shown).Handle();
    WaitForSingleObject(process, 30000);
    DWORD code = 0;
    GetExitCodeProcess(process, &code);
    CHECK_EQ(code, static_cast<DWORD>(show ? SW_SHOWNORMAL : SW_HIDE));
  }

  CHECK(proc.ShellStart("C:\\no\\such\\program.exe", "", "", false) == nullptr);
}

// --------------------------------------------------------------- jobs

using win32::OwnedHandle;

HANDLE ChildHandle(Process& p) { return static_cast<win32::Win32Process&>(p).Handle(); }
HANDLE ChildHandle(CapturedProcess& p) { return static_cast<win32::Win32CapturedProcess&>(p).Handle(); }

std::string ReportFile(const std::string& what) {
  std::string file = TempFolder() + "\\ferrule-w32-" + std::to_string(GetCurrentProcessId()) + "-" + what + ".pid";
  DeleteFileW(Wide(file).c_str());
  return file;
}

// The process whose id a child reported in the file, once the file is
// there; empty when it never came or the process is gone already.
OwnedHandle OpenReported(const std::string& file, DWORD timeoutMs) {
  win32::Win32FileSystem fs;
  for (DWORD waited = 0;; waited += 20) {
    if (auto text = fs.ReadFile(file)) {
      DWORD pid = static_cast<DWORD>(std::stoul("0" + *text));
      return OwnedHandle(OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE, FALSE, pid));
    }
    if (waited >= timeoutMs) return OwnedHandle();
    Sleep(20);
  }
}

// Whether the process has ended, or ends within the time.
bool Ends(const OwnedHandle& process, DWORD withinMs) {
  return !process || WaitForSingleObject(process.get(), withinMs) == WAIT_OBJECT_0;
}

// Reads until Finished; false when it did not come within the time.
bool ReadToEnd(CapturedProcess& child, std::string& out, DWORD withinMs) {
  const ULONGLONG stop = GetTickCount64() + withinMs;
  while (GetTickCount64() < stop) {
    if (child.Read(out, 200) == ReadResult::Finished) return true;
  }
  return false;
}

// End() ends the program and what it started, and returns once the program
// is gone.
void EndingPrograms() {
  win32::Win32Processes proc;
  const std::string self = Quoted(SelfPath());
  for (bool captured : {true, false}) {
    const std::string what = captured ? "captured" : "shell-started";
    const std::string file = ReportFile("end-" + what);
    std::unique_ptr<CapturedProcess> piped;
    std::unique_ptr<Process> shelled;
    HANDLE child = nullptr;
    if (captured) {
      piped = proc.StartCaptured(self + " child spawn-report " + Quoted(file) + " 0", "", false, {});
      if (piped) child = ChildHandle(*piped);
    } else {
      // The shell hands the program over running: it waits a moment before
      // it starts its own, as a program loading its libraries would.
      shelled = proc.ShellStart(SelfPath(), "child spawn-report " + Quoted(file) + " 300", "", false);
      if (shelled) child = ChildHandle(*shelled);
    }
    if (!child) {
      check::Fail(__FILE__, __LINE__, what + " child started");
      continue;
    }
    OwnedHandle grandchild = OpenReported(file, 30000);
    if (!grandchild || Ends(grandchild, 0)) check::Fail(__FILE__, __LINE__, what + ": grandchild runs before End()");
    if (captured) piped->End();
    else shelled->End();
    if (WaitForSingleObject(child, 0) != WAIT_OBJECT_0) check::Fail(__FILE__, __LINE__, what + ": gone when End() returns");
    if (!Ends(grandchild, 10000)) check::Fail(__FILE__, __LINE__, what + ": grandchild ended with it");
    if (grandchild) TerminateProcess(grandchild.get(), 0);
    std::string rest;
    if (captured && !ReadToEnd(*piped, rest, 10000)) check::Fail(__FILE__, __LINE__, "Finished after End()");
    DeleteFileW(Wide(file).c_str());
  }
}

// A program that may outlive us survives its object and our own death; one
// that ends with us goes with either.
void Lifetimes() {
  win32::Win32Processes proc;
  const std::string self = Quoted(SelfPath());
  struct Case {
    const char* what;
    bool captured;
    Lifetime lifetime;
  } cases[] = {
      {"shell-started, ends with us", false, Lifetime::EndsWithUs},
      {"shell-started, may outlive us", false, Lifetime::MayOutliveUs},
      {"captured, ends with us", true, Lifetime::EndsWithUs},
      {"captured, may outlive us", true, Lifetime::MayOutliveUs},
  };
  for (const Case& c : cases) {
    const bool survives = c.lifetime == Lifetime::MayOutliveUs;
    OwnedHandle watch;
    if (c.captured) {
      auto child = proc.StartCaptured(self + " child sleep 60000", "", false, {}, c.lifetime);
      if (child) watch.Reset(OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE, FALSE, GetProcessId(ChildHandle(*child))));
    } else {
      auto child = proc.ShellStart(SelfPath(), "child sleep 60000", "", false, c.lifetime);
      if (child) watch.Reset(OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE, FALSE, GetProcessId(ChildHandle(*child))));
    }
    // The object is gone here.
    if (!watch) {
      check::Fail(__FILE__, __LINE__, std::string(c.what) + ": started");
      continue;
    }
    if (Ends(watch, survives ? 1000 : 10000) == survives) {
      check::Fail(__FILE__, __LINE__, std::string(c.what) + (survives ? ": survives its object" : ": ends with its object"));
    }
    TerminateProcess(watch.get(), 0);
  }

  // We die as in a crash, without a destructor run: the system closes our
  // handle to the job.
  for (bool survives : {false, true}) {
    const std::string how = survives ? "outlives" : "ends";
    const std::string file = ReportFile("die-" + how);
    auto starter = proc.ShellStart(SelfPath(), "child start-and-die " + how + " " + Quoted(file), "", false,
                                   Lifetime::MayOutliveUs);
    CHECK(starter != nullptr);
    if (!starter) continue;
    WaitForSingleObject(ChildHandle(*starter), 30000);
    OwnedHandle started = OpenReported(file, 1000);
    if (survives && !started) check::Fail(__FILE__, __LINE__, "a program that may outlive us was started");
    if (Ends(started, survives ? 1000 : 10000) == survives) {
      check::Fail(__FILE__, __LINE__, "when we die, a program that " + how + (survives ? " survives" : " goes too"));
    }
    if (started) TerminateProcess(started.get(), 0);
    DeleteFileW(Wide(file).c_str());
  }
}

ULONGLONG ThreadCpuMs() {
  FILETIME created, exited, kernel, user;
  if (!GetThreadTimes(GetCurrentThread(), &created, &exited, &kernel, &user)) return 0;
  auto ticks = [](const FILETIME& t) { return (static_cast<ULONGLONG>(t.dwHighDateTime) << 32) | t.dwLowDateTime; };
  return (ticks(kernel) + ticks(user)) / 10000;
}

// A read waits at most its time, without spinning, wakes for output, and
// says Finished once the program has ended and its output is drained.
void BoundedReads() {
  win32::Win32Processes proc;
  const std::string self = Quoted(SelfPath());

  if (auto silent = proc.StartCaptured(self + " child sleep 60000", "", false, {})) {
    std::string out;
    const ULONGLONG cpuBefore = ThreadCpuMs();
    const ULONGLONG start = GetTickCount64();
    const ReadResult result = silent->Read(out, 600);
    const ULONGLONG took = GetTickCount64() - start;
    const ULONGLONG cpu = ThreadCpuMs() - cpuBefore;
    CHECK(result == ReadResult::Quiet);
    CHECK(out.empty());
    if (took < 550 || took > 3000) check::Fail(__FILE__, __LINE__, "a silent read took " + std::to_string(took) + " ms of 600");
    if (cpu > 50) check::Fail(__FILE__, __LINE__, "a silent read of 600 ms spent " + std::to_string(cpu) + " ms of CPU");
    CHECK(silent->Read(out, 0) == ReadResult::Quiet);
  } else {
    CHECK(!"silent child started");
  }

  if (auto late = proc.StartCaptured(self + " child write-late 300", "", false, {})) {
    std::string out;
    const ULONGLONG start = GetTickCount64();
    const ReadResult result = late->Read(out, 30000);
    CHECK(result == ReadResult::Data);
    CHECK_EQ(out, std::string("late\r\n"));
    if (GetTickCount64() - start > 10000) check::Fail(__FILE__, __LINE__, "output woke the read");
    CHECK(ReadToEnd(*late, out, 30000));
    CHECK_EQ(out, std::string("late\r\n"));
  } else {
    CHECK(!"late child started");
  }

  // A grandchild inherits the pipe and keeps it open; the child writes, and
  // ends before the first read where its output fits into the pipe.
  for (size_t size : {size_t{0}, size_t{40000}, size_t{1} << 20}) {
    const std::string what = std::to_string(size) + " bytes";
    const std::string file = ReportFile("flood-" + std::to_string(size));
    auto child = proc.StartCaptured(self + " child flood-and-spawn " + std::to_string(size) + " " + Quoted(file), "",
                                    false, {});
    if (!child) {
      check::Fail(__FILE__, __LINE__, what + ": started");
      continue;
    }
    if (size <= 40000 && WaitForSingleObject(ChildHandle(*child), 30000) != WAIT_OBJECT_0) {
      check::Fail(__FILE__, __LINE__, what + ": the child ended before the read");
    }
    std::string out;
    if (!ReadToEnd(*child, out, 60000)) check::Fail(__FILE__, __LINE__, what + ": Finished though a grandchild holds the pipe");
    if (out != Pattern(size)) {
      check::Fail(__FILE__, __LINE__, what + ": all drained before Finished, got " + std::to_string(out.size()));
    }
    CHECK(child->Read(out, 0) == ReadResult::Finished);
    OwnedHandle grandchild = OpenReported(file, 1000);
    if (Ends(grandchild, 0)) check::Fail(__FILE__, __LINE__, what + ": the grandchild held the pipe all along");
    child.reset();
    if (!Ends(grandchild, 10000)) check::Fail(__FILE__, __LINE__, what + ": the grandchild ends with the object");
    if (grandchild) TerminateProcess(grandchild.get(), 0);
    DeleteFileW(Wide(file).c_str());
  }
}

// -------------------------------------------------------------- files

void FileChecks(const std::string& ferruleExe, const std::string& fileVersion) {
  win32::Win32FileSystem fs;
  const std::string folder = TempFolder() + "\\ferrule-w32-" + std::to_string(GetCurrentProcessId());
  CHECK(fs.CreateFolder(folder));
  CHECK(!fs.CreateFolder(folder));  // already there
  const std::string file = folder + "\\Gr\xC3\xBC\xC3\x9F" "e.bin";
  const std::string bytes("a\0b\xFF\r\n\x80z", 8);
  CHECK(fs.WriteFile(file, bytes));
  CHECK(fs.ReadFile(file) == bytes);
  CHECK(fs.FileSize(file) == std::optional<std::uint64_t>(bytes.size()));
  CHECK(!fs.FileSize(folder));
  CHECK(!fs.ReadFile(folder + "\\missing"));

  struct Kind {
    std::string path;
    bool file, folder, readable;
  } kinds[] = {
      {file, true, false, true},
      {folder, false, true, false},
      {folder + "\\missing", false, false, false},
  };
  for (const Kind& k : kinds) {
    CHECK_EQ(fs.FileExists(k.path), k.file);
    CHECK_EQ(fs.FolderExists(k.path), k.folder);
    CHECK_EQ(fs.CanOpenForReading(k.path), k.readable);
  }
  {
    // Someone writing it: not readable while sharing only reading.
    HANDLE writer = CreateFileW(Wide(file).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, 0, nullptr);
    CHECK(writer != INVALID_HANDLE_VALUE);
    CHECK(!fs.CanOpenForReading(file));
    CloseHandle(writer);
    CHECK(fs.CanOpenForReading(file));
  }

  const std::string copy = folder + "\\copy.bin";
  CHECK(fs.CopyFile(file, copy, false));
  CHECK(!fs.CopyFile(file, copy, false));
  CHECK(fs.CopyFile(file, copy, true));
  CHECK(fs.CreateFolder(folder + "\\sub"));

  std::set<std::string> all, bins;
  for (const DirEntry& e : fs.ListFolder(folder, "*.*")) all.insert(e.name + (e.isFolder ? "\\" : ""));
  for (const DirEntry& e : fs.ListFolder(folder + "\\", "*.bin")) bins.insert(e.name);
  CHECK(all == (std::set<std::string>{"Gr\xC3\xBC\xC3\x9F" "e.bin", "copy.bin", "sub\\"}));
  CHECK(bins == (std::set<std::string>{"Gr\xC3\xBC\xC3\x9F" "e.bin", "copy.bin"}));
  CHECK(fs.ListFolder(folder + "\\missing", "*.*").empty());

  // Our own executable carries its version; a plain file carries none.
  std::string block = fs.VersionResource(ferruleExe);
  CHECK(!block.empty());
  std::wstring wide(reinterpret_cast<const wchar_t*>(block.data()), block.size() / sizeof(wchar_t));
  CHECK(wide.find(L"FileVersion") != std::wstring::npos);
  CHECK(wide.find(Wide(fileVersion)) != std::wstring::npos);
  CHECK(fs.VersionResource(file).empty());

  // A move takes the file to its new name, never over a file of that name.
  const std::string moved = folder + "\\moved.bin";
  CHECK(fs.MoveFile(copy, moved));
  CHECK(!fs.FileExists(copy));
  CHECK_EQ(fs.ReadFile(moved).value_or(""), bytes);
  CHECK(fs.WriteFile(copy, "other"));
  CHECK(!fs.MoveFile(moved, copy));
  CHECK_EQ(fs.ReadFile(copy).value_or(""), std::string("other"));
  CHECK(fs.FileExists(moved));
  CHECK(fs.DeleteFile(moved));

  CHECK(fs.DeleteFile(copy));
  CHECK(!fs.DeleteFile(copy));
  fs.DeleteFile(file);

  // An appended file grows at its end, also when it was there already, and
  // can be read while it is open; no one deletes it meanwhile.
  const std::string grown = folder + "\\grown.log";
  {
    auto appended = fs.OpenForAppend(grown);
    CHECK(appended != nullptr);
    CHECK(appended->Append("one\r\n"));
    CHECK_EQ(fs.ReadFile(grown).value_or("?"), std::string("one\r\n"));
    CHECK(!fs.DeleteFile(grown));
  }
  {
    auto again = fs.OpenForAppend(grown);
    CHECK(again != nullptr);
    CHECK(again->Append("dr\xC3\xBC" "ben\r\n"));
  }
  CHECK_EQ(fs.ReadFile(grown).value_or("?"), std::string("one\r\ndr\xC3\xBC" "ben\r\n"));
  CHECK(fs.OpenForAppend(folder + "\\missing\\x.log") == nullptr);
  CHECK(fs.OpenForAppend(folder) == nullptr);
  CHECK(fs.DeleteFile(grown));
  // A folder goes only when empty, a read-only one as well.
  CHECK(!fs.RemoveFolder(folder));
  SetFileAttributesW(Wide(folder + "\\sub").c_str(), FILE_ATTRIBUTE_READONLY);
  CHECK(fs.RemoveFolder(folder + "\\sub"));
  CHECK(!fs.FolderExists(folder + "\\sub"));
  CHECK(!fs.RemoveFolder(folder + "\\sub"));
  CHECK(fs.RemoveFolder(folder));
}

// Paths beyond MAX_PATH: every file call of the layer works on them, on a
// drive and through a share's path, and a long path names the file its
// ordinary form names.
void LongPathChecks(const std::string& ferruleExe) {
  struct Form {
    std::wstring path, api;
  };
  const std::wstring deep = L"C:\\deep\\" + std::wstring(120, L'a') + L"\\" + std::wstring(120, L'b');
  const Form forms[] = {
      {L"C:\\short\\x", L"C:\\short\\x"},
      {deep, L"\\\\?\\" + deep},
      {deep + L"\\.\\c\\..\\d/e", L"\\\\?\\" + deep + L"\\d\\e"},
      {deep + L"\\name. .", L"\\\\?\\" + deep + L"\\name"},
      {L"\\\\server\\share\\" + deep.substr(3), L"\\\\?\\UNC\\server\\share\\" + deep.substr(3)},
      {L"\\\\?\\" + deep + L"\\name.", L"\\\\?\\" + deep + L"\\name."},
      {deep.substr(3), deep.substr(3)},
  };
  for (const Form& f : forms) CHECK(win32::FileApiPath(f.path) == f.api);
  CHECK(win32::ExtendedForm(L"C:\\a") == L"\\\\?\\C:\\a");
  CHECK(win32::ExtendedForm(L"\\\\s\\h\\a") == L"\\\\?\\UNC\\s\\h\\a");
  CHECK(win32::ExtendedForm(L"a\\b").empty());

  win32::Win32FileSystem fs;
  const std::string base = TempFolder() + "\\ferrule-long-" + std::to_string(GetCurrentProcessId());
  std::string folder = base;
  CHECK(fs.CreateFolder(folder));
  for (int i = 0; i < 5; ++i) {
    folder += "\\" + std::string(60, static_cast<char>('k' + i));
    CHECK(fs.CreateFolder(folder));
  }
  CHECK(folder.size() > 300);
  CHECK(fs.FolderExists(folder));
  const std::string file = folder + "\\deep.txt";
  CHECK(fs.WriteFile(file, "deep"));
  CHECK(fs.FileExists(file));
  CHECK(fs.CanOpenForReading(file));
  CHECK(fs.FileSize(file) == std::optional<std::uint64_t>(4));
  CHECK_EQ(fs.ReadFile(file).value_or(""), std::string("deep"));
  std::set<std::string> listed;
  for (const DirEntry& e : fs.ListFolder(folder, "*.*")) listed.insert(e.name);
  CHECK(listed == (std::set<std::string>{"deep.txt"}));
  CHECK(fs.CopyFile(file, folder + "\\copy.txt", false));
  CHECK(fs.MoveFile(folder + "\\copy.txt", folder + "\\moved.txt"));
  CHECK(fs.ClearReadOnly(folder + "\\moved.txt"));
  CHECK(fs.DeleteFile(folder + "\\moved.txt"));
  {
    auto appended = fs.OpenForAppend(folder + "\\grown.log");
    CHECK(appended != nullptr && appended->Append("x"));
  }
  CHECK(fs.DeleteFile(folder + "\\grown.log"));
  // The last name's closing dot and blanks go, as they would in the short form.
  CHECK(fs.FileExists(file + ". "));
  // Our own version, read where the path is long.
  CHECK(fs.CopyFile(ferruleExe, folder + "\\ferrule.exe", false));
  CHECK(!fs.VersionResource(folder + "\\ferrule.exe").empty());
  CHECK(fs.DeleteFile(folder + "\\ferrule.exe"));
  CHECK(fs.DeleteFile(file));
  for (; folder.size() >= base.size(); folder.resize(folder.rfind('\\'))) CHECK(fs.RemoveFolder(folder));
  CHECK(!fs.FolderExists(base));
}

// ------------------------------------------------------------- system

void SystemChecks() {
  win32::Win32System sys;
  SetEnvironmentVariableW(L"FERRULE_CASE", L"v\u00e4lue");
  CHECK_EQ(sys.GetEnv("ferrule_case"), std::string("v\xC3\xA4lue"));
  CHECK_EQ(sys.ExpandEnvironment("[%FERRULE_CASE%]\\%NO_SUCH_VARIABLE%").value_or("?"),
           std::string("[v\xC3\xA4lue]\\%NO_SUCH_VARIABLE%"));
  SetEnvironmentVariableW(L"FERRULE_CASE", nullptr);
  CHECK_EQ(sys.GetEnv("FERRULE_CASE"), std::string());
  CHECK_EQ(sys.AnsiToUtf8(sys.Utf8ToAnsi("plain ASCII")), std::string("plain ASCII"));
  // Windows says "English (United States)", Wine only "English".
  CHECK_EQ(sys.LanguageName(0x0409).substr(0, 7), std::string("English"));
  CHECK(sys.IsAdmin());  // Wine gives every program an administrator token
  CHECK(sys.WindowsVersion().major >= 6);
  CHECK(!sys.ShellFolderPath(ShellFolder::Desktop).empty());
  CHECK(!sys.ShellFolderPath(ShellFolder::CommonDesktop).empty());
}

// ----------------------------------------------------------- services

void ServiceChecks() {
  win32::Win32ServiceManager svc;
  auto services = svc.EnumerateServices();
  CHECK(services.has_value() && !services->empty());

  // A service that is registered but never started: the interrogation
  // fails and still tells "stopped".
  const wchar_t name[] = L"FerruleTestService";
  SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
  CHECK(manager != nullptr);
  if (!manager) return;
  std::wstring binary = Wide(Quoted(SelfPath()) + " child exit 0");
  SC_HANDLE created = CreateServiceW(manager, name, name, SERVICE_ALL_ACCESS, SERVICE_WIN32_OWN_PROCESS,
                                     SERVICE_DEMAND_START, SERVICE_ERROR_IGNORE, binary.c_str(), nullptr, nullptr,
                                     nullptr, nullptr, nullptr);
  CHECK(created != nullptr);
  if (created) CloseServiceHandle(created);
  CloseServiceHandle(manager);

  auto listed = svc.EnumerateServices().value_or(std::vector<ServiceStatusEntry>{});
  bool found = false;
  for (const auto& s : listed) found = found || (s.name == Utf8(name) && s.state == kServiceStopped);
  CHECK(found);
  CHECK(svc.QueryServiceState(Utf8(name)) == std::optional<int>(kServiceStopped));
  CHECK(!svc.StopService(Utf8(name)));  // not running
  // The same look asked on its own thread: answered soon, with the same state.
  const auto asked = svc.AskServiceState(Utf8(name));
  CHECK(asked->Wait(5000));
  CHECK(asked->State() == std::optional<int>(kServiceStopped));
  CHECK(svc.DeleteService(Utf8(name)));
  CHECK(!svc.QueryServiceState(Utf8(name)));
  const auto gone = svc.AskServiceState(Utf8(name));
  CHECK(gone->Wait(5000));
  CHECK(!gone->State());
  CHECK(!svc.StartService("FerruleNoSuchService"));
  CHECK(!svc.DeleteService("FerruleNoSuchService"));
}

// A close of the console: Windows ends the process once the handler
// returns, so the handler holds it until the run has written its end, and no
// longer than Windows waits for a handler.
void ConsoleClose() {
  win32::Win32ConsoleWaits waits;
  win32::Win32Console console;
  const int hold = win32::CloseHoldMs();
  CHECK(hold >= 1000 && hold < 5000);
  CHECK(!console.Closing());
  while (waits.TakeEndRequest()) {
  }

  // The run never says it wrote: the handler gives up within the hold.
  std::atomic<double> returnedAfter{-1};
  ULONGLONG start = GetTickCount64();
  std::thread unanswered([&] {
    win32::HandleConsoleControl(CTRL_CLOSE_EVENT);
    returnedAfter = static_cast<double>(GetTickCount64() - start);
  });
  Sleep(200);
  CHECK(console.Closing());
  CHECK(waits.TakeEndRequest());  // the close is the run's end request
  CHECK(!waits.TakeEndRequest());
  unanswered.join();
  CHECK(returnedAfter >= hold - 50 && returnedAfter <= hold + 1000);

  // The run writes its end: the handler lets the process go at once.
  std::atomic<bool> returned{false};
  std::thread answered([&] {
    win32::HandleConsoleControl(CTRL_CLOSE_EVENT);
    returned = true;
  });
  Sleep(300);
  CHECK(!returned);
  start = GetTickCount64();
  console.RunWritten();
  answered.join();
  CHECK(GetTickCount64() - start < 1000);
  CHECK(waits.TakeEndRequest());
}

// ------------------------------------------------------------- window

// A window of the test's own that hears a posted marker: everything posted
// before it has been dispatched once it is heard.
struct Marker {
  static inline bool heard = false;
  HWND hwnd = nullptr;
  Marker() {
    WNDCLASSW wc{};
    wc.lpfnWndProc = [](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
      if (m == WM_APP) heard = true;
      return DefWindowProcW(h, m, w, l);
    };
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"FerruleTestMarker";
    RegisterClassW(&wc);
    hwnd = CreateWindowExW(0, wc.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, nullptr);
  }
  // The control events WaitEvent reports until the marker comes through.
  std::vector<int> ControlEvents(win32::Win32Ui& ui) {
    heard = false;
    PostMessageW(hwnd, WM_APP, 0, 0);
    std::vector<int> ids;
    for (int guard = 0; !heard && guard < 100000; ++guard) {
      UiEvent e = ui.WaitEvent();
      if (e.kind == UiEvent::Control) ids.push_back(e.id);
    }
    return ids;
  }
};

WindowSpec TestWindow() {
  WindowSpec layout;
  layout.title = "Ferrule platform test";
  layout.clientWidth = 640;
  layout.clientHeight = 420;
  layout.statusWidths = {560, 80};
  layout.initialStatus = "Initialising";
  layout.statusBarId = 46;
  layout.logId = 11;
  layout.quitId = 6;
  auto add = [&](int id, Page page, ControlKind kind, std::string caption, int x, int y, int w, int h) -> ControlSpec& {
    ControlSpec c;
    c.id = id;
    c.page = page;
    c.kind = kind;
    c.caption = std::move(caption);
    c.x = x;
    c.y = y;
    c.width = w;
    c.height = h;
    layout.controls.push_back(c);
    return layout.controls.back();
  };
  add(6, Page::Window, ControlKind::Button, "Quit", 500, 380, 120, 30).aboveStatusBar = true;
  add(11, Page::Window, ControlKind::Editor, "", 330, 10, 300, 300);
  add(33, Page::Window, ControlKind::Option, "Windows", 10, 370, 100, 20).checked = true;
  add(34, Page::Window, ControlKind::Option, "SQL", 10, 390, 100, 20);
  add(31, Page::Window, ControlKind::TextField, "username", 120, 390, 100, 20).enabled = false;
  add(0, Page::Window, ControlKind::TabPanel, "", 8, 8, 310, 340).items = {"Install", "Services", "Databases"};
  add(27, Page::Install, ControlKind::MultiLineButton, "Restore database", 20, 20, 120, 40).tooltip = "Restores";
  add(29, Page::Install, ControlKind::EditableCombo, "", 20, 70, 150, 20);
  auto& list30 = add(30, Page::Install, ControlKind::DropDownList, "", 20, 100, 150, 20);
  list30.items = {"Windows", "UserName"};
  list30.selected = 0;
  add(22, Page::Install, ControlKind::CheckBox, "Default dir", 20, 130, 150, 14).checked = true;
  add(12, Page::Services, ControlKind::List, "", 10, 10, 280, 200).columns = {{"Service", 150}, {"Status", 80}};
  add(16, Page::Services, ControlKind::Button, "Refresh", 10, 220, 100, 30);
  return layout;
}

std::wstring ClassOf(HWND hwnd) {
  wchar_t name[64] = {};
  GetClassNameW(hwnd, name, 64);
  return name;
}

RECT RectIn(HWND control, HWND parent) {
  RECT r;
  GetWindowRect(control, &r);
  MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&r), 2);
  return r;
}

// Finds a dialog (#32770) of this process other than the given window.
HWND FindOurDialog(DWORD timeoutMs) {
  for (DWORD waited = 0; waited < timeoutMs; waited += 20) {
    struct Search {
      HWND found = nullptr;
    } search;
    EnumWindows(
        [](HWND h, LPARAM l) -> BOOL {
          DWORD pid = 0;
          GetWindowThreadProcessId(h, &pid);
          if (pid == GetCurrentProcessId() && IsWindowVisible(h) && ClassOf(h) == L"#32770") {
            reinterpret_cast<Search*>(l)->found = h;
            return FALSE;
          }
          return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    if (search.found) return search.found;
    Sleep(20);
  }
  return nullptr;
}

std::wstring DialogItemText(HWND dialog, int id) {
  wchar_t text[512] = {};
  GetDlgItemTextW(dialog, id, text, 512);
  return text;
}

void Layout(win32::Win32Ui& ui, const WindowSpec& layout) {
  HWND main = ui.MainWindow();
  CHECK(ClassOf(main) == win32::kMainWindowClass);
  LONG style = GetWindowLongW(main, GWL_STYLE);
  CHECK((style & WS_CAPTION) == WS_CAPTION);
  CHECK(!(style & (WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX)));
  RECT client;
  GetClientRect(main, &client);
  CHECK_EQ(client.right, static_cast<LONG>(layout.clientWidth));
  CHECK_EQ(client.bottom, static_cast<LONG>(layout.clientHeight));
  wchar_t title[128] = {};
  GetWindowTextW(main, title, 128);
  CHECK(std::wstring(title) == L"Ferrule platform test");

  HWND status = GetDlgItem(main, TestWindow().statusBarId);
  CHECK(ClassOf(status) == STATUSCLASSNAMEW);
  int edges[4] = {};
  CHECK_EQ(static_cast<int>(SendMessageW(status, SB_GETPARTS, 4, reinterpret_cast<LPARAM>(edges))), 2);
  CHECK_EQ(edges[0], 560);
  CHECK_EQ(ui.Status(0), std::string("Initialising"));
  RECT statusRect;
  GetWindowRect(status, &statusRect);
  const LONG statusHeight = statusRect.bottom - statusRect.top;

  // Tab pages are children of the window, 1000 + index; the first shows.
  HWND tab = GetDlgItem(main, 0);
  CHECK(ClassOf(tab) == WC_TABCONTROLW);
  CHECK_EQ(static_cast<int>(SendMessageW(tab, TCM_GETITEMCOUNT, 0, 0)), 3);
  for (int i = 0; i < 3; ++i) {
    HWND page = GetDlgItem(main, win32::kFirstPageId + i);
    CHECK(page && ClassOf(page) == win32::kPageWindowClass);
    CHECK_EQ(IsWindowVisible(page) != FALSE, i == 0);
  }
  CHECK_EQ(ui.CurrentTab(), 0);

  // Controls on a page count from its corner; aboveStatusBar lifts by the bar.
  HWND page0 = GetDlgItem(main, win32::kFirstPageId);
  HWND restore = GetDlgItem(page0, 27);
  CHECK(restore != nullptr && GetParent(restore) == page0);
  RECT r = RectIn(restore, page0);
  CHECK_EQ(r.left, 20L);
  CHECK_EQ(r.top, 20L);
  CHECK_EQ(r.right - r.left, 120L);
  CHECK_EQ(r.bottom - r.top, 40L);
  HWND quit = GetDlgItem(main, 6);
  CHECK_EQ(RectIn(quit, main).top, 380L - statusHeight);
  CHECK(GetDlgItem(GetDlgItem(main, win32::kFirstPageId + 1), 12) != nullptr);
  std::wstring logClass = ClassOf(GetDlgItem(main, 11));
  CHECK(CompareStringOrdinal(logClass.c_str(), -1, MSFTEDIT_CLASS, -1, TRUE) == CSTR_EQUAL);

  // Initial state as the layout asks.
  CHECK(ui.Exists(27) && !ui.Exists(5));
  CHECK(ui.IsChecked(33) && !ui.IsChecked(34) && ui.IsChecked(22));
  CHECK(!ui.IsEnabled(31) && ui.IsEnabled(27));
  CHECK_EQ(ui.GetText(30), std::string("Windows"));
  CHECK_EQ(ui.GetText(31), std::string("username"));
  CHECK_EQ(ui.GetText(0), std::string("Install"));

  // Operations on a number without a control do nothing.
  ui.Enable(5, true);
  ui.SetText(5, "x");
  CHECK_EQ(ui.GetText(5), std::string());
  CHECK_EQ(ui.ItemCount(5), 0);
  CHECK_EQ(ui.SelectedRow(5), -1);

  // WM_CLOSE does not end it: Quit does.
  SendMessageW(main, WM_CLOSE, 0, 0);
  CHECK(IsWindow(main));
}

void ItemsAndRows(win32::Win32Ui& ui) {
  ui.SetChecked(34, true);  // options exclude each other, as a click would
  CHECK(ui.IsChecked(34) && !ui.IsChecked(33));
  ui.SetChecked(33, true);

  ui.InsertItem(30, 1, "NavUserPassword");
  ui.AddItem(30, "AccessControlService");
  CHECK_EQ(ui.ItemCount(30), 4);
  CHECK_EQ(ui.ItemText(30, 1), std::string("NavUserPassword"));
  CHECK_EQ(ui.ItemText(30, 3), std::string("AccessControlService"));
  ui.SelectItem(30, 2);
  CHECK_EQ(ui.GetText(30), std::string("UserName"));
  ui.SetItemText(30, 2, "Renamed");
  CHECK_EQ(ui.SelectedItem(30), 2);
  CHECK_EQ(ui.GetText(30), std::string("Renamed"));
  ui.RemoveItem(30, 0);
  CHECK_EQ(ui.ItemText(30, 0), std::string("NavUserPassword"));
  ui.SetText(30, "AccessControlService");
  CHECK_EQ(ui.SelectedItem(30), 2);

  // The editable combo's text is not one of its items.
  ui.SetText(29, "MYDB");
  ui.AddItem(29, "Cronus");
  ui.ClearItems(29);
  CHECK_EQ(ui.ItemCount(29), 0);
  CHECK_EQ(ui.GetText(29), std::string("MYDB"));

  ui.InsertRow(12, 0, {"second", "stopped"}, kDefaultRowColour);
  ui.InsertRow(12, 0, {"first", "running"}, 0xFFFF00);
  ui.InsertRow(12, -1, {"third"}, kDefaultRowColour);
  CHECK_EQ(ui.RowCount(12), 3);
  CHECK_EQ(ui.RowCell(12, 0, 0), std::string("first"));
  CHECK_EQ(ui.RowCell(12, 1, 1), std::string("stopped"));
  CHECK_EQ(ui.RowCell(12, 2, 0), std::string("third"));
  CHECK_EQ(ui.RowCell(12, 2, 1), std::string());
  CHECK_EQ(ui.RowCell(12, 7, 0), std::string());
  CHECK_EQ(ui.SelectedRow(12), -1);
  ui.SelectRow(12, 1);
  CHECK_EQ(ui.SelectedRow(12), 1);
  ui.SelectRow(12, -1);
  CHECK_EQ(ui.SelectedRow(12), -1);

  ui.SetStatus(1, "0.1.0.0 \xE2\x9C\x93");
  CHECK_EQ(ui.Status(1), std::string("0.1.0.0 \xE2\x9C\x93"));
}

void Log(win32::Win32Ui& ui) {
  HWND log = GetDlgItem(ui.MainWindow(), 11);
  ui.SetText(11, "typed");
  SendMessageW(log, EM_SETSEL, 0, 0);  // the user left the caret at the start
  ui.Enable(11, false);                // busy: the log is disabled too
  ui.AppendLog("first", LogTone::Plain);
  ui.AppendLog("Executing:\r\nline 2", LogTone::Plain);
  ui.AppendLog("", LogTone::Plain);
  CHECK_EQ(ui.GetText(11), std::string("typedfirst\r\nExecuting:\r\nline 2\r\n\r\n"));
  CHARRANGE sel{};
  SendMessageW(log, EM_EXGETSEL, 0, reinterpret_cast<LPARAM>(&sel));
  GETTEXTLENGTHEX length{GTL_NUMCHARS, 1200};
  LONG end = static_cast<LONG>(SendMessageW(log, EM_GETTEXTLENGTHEX, reinterpret_cast<WPARAM>(&length), 0));
  CHECK(sel.cpMin == end && sel.cpMax == end);

  // A toned line is drawn in its colour, and the plain line after it in the
  // window's own again.
  ui.AppendLog("Done: good", LogTone::Good);
  ui.AppendLog("Failed: bad", LogTone::Bad);
  ui.AppendLog("plain", LogTone::Plain);
  // The lines wait for the window's next message handling; the control is
  // read directly here.
  ui.ShowPendingLog();
  auto colourAt = [&](LONG from, LONG length) {
    CHARRANGE range{from, from + length};
    SendMessageW(log, EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&range));
    CHARFORMAT2W format{};
    format.cbSize = sizeof format;
    SendMessageW(log, EM_GETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&format));
    return (format.dwEffects & CFE_AUTOCOLOR) ? COLORREF(CLR_DEFAULT) : format.crTextColor;
  };
  const std::wstring all = [&] {
    std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(log)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(GetWindowTextW(log, text.data(), static_cast<int>(text.size()))));
    return text;
  }();
  // The control holds a line break as one character; find the lines by their text.
  GETTEXTLENGTHEX chars{GTL_NUMCHARS, 1200};
  const LONG total = static_cast<LONG>(SendMessageW(log, EM_GETTEXTLENGTHEX, reinterpret_cast<WPARAM>(&chars), 0));
  const LONG plainAt = total - 6, badAt = plainAt - 12, goodAt = badAt - 11;
  CHECK(all.find(L"Done: good") != std::wstring::npos);
  CHECK_EQ(colourAt(goodAt, 10), RGB(0, 128, 0));
  CHECK_EQ(colourAt(badAt, 11), RGB(192, 0, 0));
  CHECK_EQ(colourAt(plainAt, 5), COLORREF(CLR_DEFAULT));

  // No 64K limit: the log is never trimmed.
  ui.AppendLog(std::string(70000, 'x'), LogTone::Plain);
  ui.ShowPendingLog();
  CHECK(GetWindowTextLengthW(log) > 70000);
  ui.Enable(11, true);
}

void Events(win32::Win32Ui& ui, Marker& marker) {
  HWND main = ui.MainWindow();
  HWND page0 = GetDlgItem(main, win32::kFirstPageId);
  HWND restore = GetDlgItem(page0, 27);
  HWND combo29 = GetDlgItem(page0, 29);
  HWND combo30 = GetDlgItem(page0, 30);
  HWND list = GetDlgItem(GetDlgItem(main, win32::kFirstPageId + 1), 12);
  HWND tab = GetDlgItem(main, 0);
  HWND edit29 = GetWindow(combo29, GW_CHILD);
  HWND field31 = GetDlgItem(main, 31);
  ui.Enable(31, true);
  marker.ControlEvents(ui);  // whatever the window raised so far

  // What a user (or the driver) does, and the one event it raises.
  struct Action {
    const char* what;
    void (*act)(HWND, HWND);
    HWND target;
    HWND extra;
    int id;
  } actions[] = {
      {"posted button click", [](HWND b, HWND) { PostMessageW(b, BM_CLICK, 0, 0); }, restore, nullptr, 27},
      {"typing into the editable combo", [](HWND e, HWND) { PostMessageW(e, WM_CHAR, 'x', 0); }, edit29, nullptr, 29},
      {"text field set from outside", [](HWND e, HWND) { SendMessageW(e, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"y")); },
       field31, nullptr, 31},
      {"combo edit change posted to the page",
       [](HWND c, HWND parent) {
         PostMessageW(parent, WM_COMMAND, MAKEWPARAM(29, CBN_EDITCHANGE), reinterpret_cast<LPARAM>(c));
       },
       combo29, page0, 29},
      {"drop-down choice",
       [](HWND c, HWND parent) {
         SendMessageW(c, CB_SETCURSEL, 1, 0);
         PostMessageW(parent, WM_COMMAND, MAKEWPARAM(30, CBN_SELCHANGE), reinterpret_cast<LPARAM>(c));
       },
       combo30, page0, 30},
      {"list selection",
       [](HWND l, HWND) {
         LVITEMW item{};
         item.stateMask = item.state = LVIS_SELECTED | LVIS_FOCUSED;
         SendMessageW(l, LVM_SETITEMSTATE, 0, reinterpret_cast<LPARAM>(&item));
       },
       list, nullptr, 12},
      {"tab switched with notification", [](HWND t, HWND) { SendMessageW(t, TCM_SETCURFOCUS, 1, 0); }, tab, nullptr, 0},
      {"tab switched silently", [](HWND t, HWND) { SendMessageW(t, TCM_SETCURSEL, 2, 0); }, tab, nullptr, 0},
  };
  for (const Action& a : actions) {
    a.act(a.target, a.extra);
    std::vector<int> ids = marker.ControlEvents(ui);
    if (ids != std::vector<int>{a.id}) {
      std::string got;
      for (int id : ids) got += std::to_string(id) + " ";
      check::Fail(__FILE__, __LINE__, std::string(a.what) + ": events [" + got + "], expected [" + std::to_string(a.id) + "]");
    }
  }
  CHECK_EQ(ui.CurrentTab(), 2);
  CHECK(IsWindowVisible(GetDlgItem(main, win32::kFirstPageId + 2)));
  CHECK(!IsWindowVisible(GetDlgItem(main, win32::kFirstPageId + 1)));
  SendMessageW(tab, TCM_SETCURFOCUS, 0, 0);
  marker.ControlEvents(ui);

  // Our own changes are not the user's: no events.
  ui.SetText(31, "changed");
  ui.SetText(29, "changed");
  ui.SelectItem(30, 0);
  ui.SelectRow(12, 1);
  ui.ClearRows(12);
  ui.SetChecked(22, false);
  CHECK(marker.ControlEvents(ui).empty());

  // A disabled control raises nothing, whichever way the click comes.
  ui.Enable(27, false);
  PostMessageW(restore, BM_CLICK, 0, 0);
  PostMessageW(page0, WM_COMMAND, MAKEWPARAM(27, BN_CLICKED), reinterpret_cast<LPARAM>(restore));
  PostMessageW(page0, WM_COMMAND, MAKEWPARAM(27, BN_CLICKED), 0);
  CHECK(marker.ControlEvents(ui).empty());
  ui.Enable(27, true);

  // A click sent from another thread while WaitEvent sits in GetMessage
  // comes out without any other message to wake it (the notification
  // itself, so that no repaint of the button wakes it either).
  std::atomic<bool> reported{false}, timedOut{false};
  HANDLE seen = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  // Nothing else may wake GetMessage: no blinking caret, no pointer over
  // the window, no repaint pending.
  SetFocus(main);
  SetCursorPos(0, 0);
  marker.ControlEvents(ui);
  ui.DrainMessagesDroppingEvents();
  std::thread clicker([&] {
    SendMessageW(page0, WM_COMMAND, MAKEWPARAM(27, BN_CLICKED), reinterpret_cast<LPARAM>(restore));
    if (WaitForSingleObject(seen, 10000) != WAIT_OBJECT_0) {
      timedOut = true;  // WaitEvent never woke: wake it, so that the failure shows
      PostMessageW(main, WM_NULL, 0, 0);
    }
  });
  UiEvent first = ui.WaitEvent();
  for (int guard = 0; first.kind != UiEvent::Control && guard < 1000; ++guard) first = ui.WaitEvent();
  reported = first.kind == UiEvent::Control && first.id == 27 && !timedOut;
  SetEvent(seen);
  clicker.join();
  CloseHandle(seen);
  CHECK(reported);
  marker.ControlEvents(ui);
}

void ClickDuringWait(win32::Win32Ui& ui, Marker& marker) {
  win32::Win32Processes proc;
  HWND restore = GetDlgItem(GetDlgItem(ui.MainWindow(), win32::kFirstPageId), 27);
  const std::wstring eventName = L"FerruleTestWait" + std::to_wstring(GetCurrentProcessId());
  HANDLE release = CreateEventW(nullptr, TRUE, FALSE, eventName.c_str());
  marker.ControlEvents(ui);

  auto child = proc.ShellStart(SelfPath(), "child wait-event " + Utf8(eventName), "", false);
  CHECK(child != nullptr);
  if (!child) return;
  // The user clicks while the program waits for the child.
  PostMessageW(restore, BM_CLICK, 0, 0);
  CHECK(ui.WaitForProcessOrInput(*child, 30000) == WaitResult::Input);
  ui.DrainMessagesDroppingEvents();
  PostMessageW(restore, BM_CLICK, 0, 0);
  ui.DrainMessagesDroppingEvents();
  SetEvent(release);
  bool ended = false;
  for (int turn = 0; turn < 600 && !ended; ++turn) {
    ended = ui.WaitForProcessOrInput(*child, 100) == WaitResult::Ended;
    ui.DrainMessagesDroppingEvents();
  }
  CHECK(ended);
  CHECK(child->HasEnded());
  CloseHandle(release);
  // The clicks made during the wait are gone, also now that it is over.
  CHECK(marker.ControlEvents(ui).empty());
  // An ended child wakes the wait at once.
  CHECK(ui.WaitForProcessOrInput(*child, 30000) == WaitResult::Ended);
}

// A click on the quit control or Esc in the window while a wait handles
// messages is a request to end the running program, taken once each; every
// other event of the wait stays dropped, and none becomes a Quit.
void EndRequests(win32::Win32Ui& ui, Marker& marker) {
  HWND main = ui.MainWindow();
  HWND quit = GetDlgItem(main, TestWindow().quitId);
  HWND restore = GetDlgItem(GetDlgItem(main, win32::kFirstPageId), 27);
  HWND field = GetDlgItem(main, 31);
  HWND elsewhere = marker.hwnd;  // a window of ours, not of the main window
  const LPARAM firstPress = 1;
  const LPARAM repeated = 1 | (1L << 30);
  marker.ControlEvents(ui);
  while (ui.TakeEndRequest()) {
  }
  struct Case {
    const char* what;
    std::function<void()> act;
    int requests;
  } cases[] = {
      {"a click on the quit control", [&] { PostMessageW(quit, BM_CLICK, 0, 0); }, 1},
      {"two clicks on it",
       [&] {
         PostMessageW(quit, BM_CLICK, 0, 0);
         PostMessageW(quit, BM_CLICK, 0, 0);
       },
       2},
      {"a click on another control", [&] { PostMessageW(restore, BM_CLICK, 0, 0); }, 0},
      {"Esc in a field of the window", [&] { PostMessageW(field, WM_KEYDOWN, VK_ESCAPE, firstPress); }, 1},
      {"Esc at the window, no control having the focus",
       [&] { PostMessageW(main, WM_SYSKEYDOWN, VK_ESCAPE, firstPress); }, 1},
      {"Esc held down: a repeat", [&] { PostMessageW(field, WM_KEYDOWN, VK_ESCAPE, repeated); }, 0},
      {"Esc in another window of ours", [&] { PostMessageW(elsewhere, WM_KEYDOWN, VK_ESCAPE, firstPress); }, 0},
      {"another key", [&] { PostMessageW(field, WM_KEYDOWN, 'A', firstPress); }, 0},
  };
  for (const Case& c : cases) {
    c.act();
    ui.DrainMessagesDroppingEvents();
    int taken = 0;
    while (taken < 10 && ui.TakeEndRequest()) ++taken;
    if (taken != c.requests) {
      check::Fail(__FILE__, __LINE__, std::string(c.what) + ": " + std::to_string(taken) + " requests, expected " +
                                          std::to_string(c.requests));
    }
    if (!marker.ControlEvents(ui).empty()) check::Fail(__FILE__, __LINE__, std::string(c.what) + ": no event after the wait");
  }

  // Outside a wait the quit control is Quit, as ever.
  PostMessageW(quit, BM_CLICK, 0, 0);
  CHECK(marker.ControlEvents(ui) == std::vector<int>{TestWindow().quitId});
  CHECK(!ui.TakeEndRequest());

  // As the shell's wait does: the request ends the program it waits for.
  win32::Win32Processes proc;
  auto child = proc.ShellStart(SelfPath(), "child sleep 60000", "", false);
  CHECK(child != nullptr);
  if (!child) return;
  PostMessageW(quit, BM_CLICK, 0, 0);
  bool requested = false;
  for (int turn = 0; turn < 100 && !requested; ++turn) {
    if (ui.WaitForProcessOrInput(*child, 100) == WaitResult::Input) ui.DrainMessagesDroppingEvents();
    requested = ui.TakeEndRequest();
  }
  CHECK(requested);
  child->End();
  CHECK(ui.WaitForProcessOrInput(*child, 30000) == WaitResult::Ended);
  CHECK(marker.ControlEvents(ui).empty());
}

// A taskbar object of the test's own in the place of the system's, which
// under Wine shows nothing: it notes what the window asks of it.
class RecordingTaskbar final : public ITaskbarList3 {
 public:
  explicit RecordingTaskbar(HWND window) : window_(window) {}
  std::vector<std::string> calls;
  LONG references = 0;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_ITaskbarList) || IsEqualIID(riid, IID_ITaskbarList2) ||
        IsEqualIID(riid, IID_ITaskbarList3)) {
      *out = static_cast<ITaskbarList3*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(++references); }
  ULONG STDMETHODCALLTYPE Release() override { return static_cast<ULONG>(--references); }
  HRESULT STDMETHODCALLTYPE HrInit() override {
    calls.push_back("HrInit");
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE SetProgressValue(HWND hwnd, ULONGLONG done, ULONGLONG total) override {
    calls.push_back(Where(hwnd) + "value " + std::to_string(done) + "/" + std::to_string(total));
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE SetProgressState(HWND hwnd, TBPFLAG flags) override {
    calls.push_back(Where(hwnd) + "state " + std::to_string(static_cast<int>(flags)));
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE AddTab(HWND) override { return Other(); }
  HRESULT STDMETHODCALLTYPE DeleteTab(HWND) override { return Other(); }
  HRESULT STDMETHODCALLTYPE ActivateTab(HWND) override { return Other(); }
  HRESULT STDMETHODCALLTYPE SetActiveAlt(HWND) override { return Other(); }
  HRESULT STDMETHODCALLTYPE MarkFullscreenWindow(HWND, WINBOOL) override { return Other(); }
  HRESULT STDMETHODCALLTYPE RegisterTab(HWND, HWND) override { return Other(); }
  HRESULT STDMETHODCALLTYPE UnregisterTab(HWND) override { return Other(); }
  HRESULT STDMETHODCALLTYPE SetTabOrder(HWND, HWND) override { return Other(); }
  HRESULT STDMETHODCALLTYPE SetTabActive(HWND, HWND, DWORD) override { return Other(); }
  HRESULT STDMETHODCALLTYPE ThumbBarAddButtons(HWND, UINT, LPTHUMBBUTTON) override { return Other(); }
  HRESULT STDMETHODCALLTYPE ThumbBarUpdateButtons(HWND, UINT, LPTHUMBBUTTON) override { return Other(); }
  HRESULT STDMETHODCALLTYPE ThumbBarSetImageList(HWND, HIMAGELIST) override { return Other(); }
  HRESULT STDMETHODCALLTYPE SetOverlayIcon(HWND, HICON, LPCWSTR) override { return Other(); }
  HRESULT STDMETHODCALLTYPE SetThumbnailTooltip(HWND, LPCWSTR) override { return Other(); }
  HRESULT STDMETHODCALLTYPE SetThumbnailClip(HWND, RECT*) override { return Other(); }

 private:
  std::string Where(HWND hwnd) const { return hwnd == window_ ? "" : "another window's "; }
  HRESULT Other() {
    calls.push_back("other");
    return S_OK;
  }
  HWND window_;
};

// Hands out the one recording object.
class RecordingFactory final : public IClassFactory {
 public:
  explicit RecordingFactory(RecordingTaskbar& made) : made_(made) {}
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IClassFactory)) {
      *out = static_cast<IClassFactory*>(this);
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID riid, void** out) override {
    if (outer) return CLASS_E_NOAGGREGATION;
    return made_.QueryInterface(riid, out);
  }
  HRESULT STDMETHODCALLTYPE LockServer(BOOL) override { return S_OK; }

 private:
  RecordingTaskbar& made_;
};

// The button shows the state through the taskbar's object, made when first
// needed and made anew when Explorer says it made the button.
void TaskbarProgressChecks(win32::Win32Ui& ui) {
  HWND main = ui.MainWindow();
  // The system's own object: under Wine it shows nothing, and nothing fails.
  for (TaskbarProgress state : {TaskbarProgress::Indeterminate, TaskbarProgress::Error, TaskbarProgress::None,
                                TaskbarProgress::Normal}) {
    ui.SetTaskbarProgress(state, 40);
  }
  RecordingTaskbar taskbar(main);
  RecordingFactory factory(taskbar);
  DWORD cookie = 0;
  CHECK(SUCCEEDED(CoRegisterClassObject(CLSID_TaskbarList, &factory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie)));
  const UINT buttonCreated = RegisterWindowMessageW(L"TaskbarButtonCreated");
  SendMessageW(main, buttonCreated, 0, 0);
  ui.SetTaskbarProgress(TaskbarProgress::Indeterminate, 0);
  ui.SetTaskbarProgress(TaskbarProgress::Error, 150);
  ui.SetTaskbarProgress(TaskbarProgress::None, 0);
  CoRevokeClassObject(cookie);
  SendMessageW(main, buttonCreated, 0, 0);  // the recording object is let go
  const std::vector<std::string> expected{"HrInit",  "state 2", "value 40/100", "state 1",
                                          "state 4", "value 100/100", "state 0"};
  if (taskbar.calls != expected) {
    std::string got;
    for (const std::string& call : taskbar.calls) got += call + "; ";
    check::Fail(__FILE__, __LINE__, "taskbar calls: " + got);
  }
  CHECK_EQ(taskbar.references, 0L);
}

void Dialogs(win32::Win32Ui& ui) {
  struct Answer {
    std::wstring prompt, initial;
    int button;
  } seen{};
  auto answer = [&seen](const wchar_t* text, int button) {
    return std::thread([&seen, text, button] {
      HWND dialog = FindOurDialog(20000);
      if (!dialog) return;
      seen.prompt = DialogItemText(dialog, win32::kPromptTextId);
      seen.initial = DialogItemText(dialog, win32::kPromptEditId);
      if (text) SendMessageW(GetDlgItem(dialog, win32::kPromptEditId), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text));
      PostMessageW(GetDlgItem(dialog, button), BM_CLICK, 0, 0);
    });
  };

  std::thread t = answer(L"SQLHOST\\NAV", IDOK);
  std::string got = ui.InputPrompt("Server", "Enter the server name", "localhost");
  t.join();
  CHECK_EQ(got, std::string("SQLHOST\\NAV"));
  CHECK(seen.prompt == L"Enter the server name");
  CHECK(seen.initial == L"localhost");

  t = answer(L"ignored", IDCANCEL);
  got = ui.InputPrompt("Server", "Enter the server name", "localhost");
  t.join();
  CHECK_EQ(got, std::string());

  std::thread box([] {
    HWND dialog = FindOurDialog(20000);
    if (dialog) PostMessageW(GetDlgItem(dialog, IDNO), BM_CLICK, 0, 0);
  });
  MsgAnswer pressed = ui.MessageBox("Name to long", "Shorten?", MsgButtons::YesNoCancel, MsgIcon::Warning);
  box.join();
  CHECK(pressed == MsgAnswer::No);
}

void WindowChecks() {
  win32::Win32Ui ui;
  WindowSpec layout = TestWindow();
  CHECK(ui.Create(layout));
  CHECK(!ui.Create(layout));  // one window per program
  if (!ui.MainWindow()) return;
  Marker marker;
  check::Run("window layout", [&] { Layout(ui, layout); });
  check::Run("window items and rows", [&] { ItemsAndRows(ui); });
  check::Run("window log", [&] { Log(ui); });
  check::Run("window events", [&] { Events(ui, marker); });
  check::Run("window click during a wait", [&] { ClickDuringWait(ui, marker); });
  check::Run("window end requests during a wait", [&] { EndRequests(ui, marker); });
  check::Run("window dialogs", [&] { Dialogs(ui); });
  check::Run("window taskbar progress", [&] { TaskbarProgressChecks(ui); });
  check::Run("window quit", [&] {
    PostQuitMessage(0);
    UiEvent e = ui.WaitEvent();
    CHECK(e.kind == UiEvent::Control && e.id == TestWindow().quitId);
  });
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::string(argv[1]) == "child") return Child(argc, argv);
  if (argc < 3) {
    std::fprintf(stderr, "usage: platform_test FERRULE_EXE FILE_VERSION\n");
    return 2;
  }
  INITCOMMONCONTROLSEX controls{sizeof(controls), ICC_WIN95_CLASSES | ICC_TAB_CLASSES | ICC_LISTVIEW_CLASSES |
                                                      ICC_BAR_CLASSES | ICC_STANDARD_CLASSES};
  InitCommonControlsEx(&controls);
  LoadLibraryW(L"msftedit.dll");

  check::Run("registry typed reads", RegistryChecks);
  check::Run("registry views", RegistryViews);
  check::Run("environment block", EnvironmentBlock);
  check::Run("captured output", CapturedOutput);
  check::Run("shell start", ShellStartChecks);
  check::Run("jobs: End() ends the program and what it started", EndingPrograms);
  check::Run("jobs: lifetimes", Lifetimes);
  check::Run("bounded reads", BoundedReads);
  check::Run("files", [&] { FileChecks(argv[1], argv[2]); });
  check::Run("long paths", [&] { LongPathChecks(argv[1]); });
  check::Run("system", SystemChecks);
  check::Run("services", ServiceChecks);
  check::Run("console close", ConsoleClose);
  WindowChecks();
  std::printf("%s\n", check::failures ? "FAILED" : "PASSED");
  return check::failures ? 1 : 0;
}
