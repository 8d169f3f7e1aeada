#include <windows.h>

#include <shellapi.h>

#include <algorithm>
#include <cwchar>

#include "platform/win32/platform_win32.h"
#include "platform/win32/text.h"

namespace ferrule::win32 {

namespace {

// How long Read() sleeps on the child when the pipe is empty: short enough
// that output shows at once, long enough that waiting costs no CPU.
constexpr DWORD kPipePollMs = 5;

std::wstring_view EntryName(std::wstring_view entry) {
  // Hidden per-drive variables ("=C:=C:\dir") start with '='; their name
  // runs up to the second '='.
  size_t eq = entry.find(L'=', entry.empty() ? 0 : 1);
  return entry.substr(0, eq == std::wstring_view::npos ? entry.size() : eq);
}

int CompareNames(std::wstring_view a, std::wstring_view b) {
  return CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(), static_cast<int>(b.size()), TRUE);
}

}  // namespace

std::wstring MergeEnvironmentBlock(const wchar_t* current,
                                   const std::vector<std::pair<std::wstring, std::wstring>>& additions) {
  std::vector<std::wstring> entries;
  for (const wchar_t* p = current; p && *p; p += wcslen(p) + 1) entries.emplace_back(p);
  for (const auto& [name, value] : additions) {
    std::erase_if(entries, [&](const std::wstring& e) { return CompareNames(EntryName(e), name) == CSTR_EQUAL; });
    entries.push_back(name + L"=" + value);
  }
  std::stable_sort(entries.begin(), entries.end(), [](const std::wstring& a, const std::wstring& b) {
    return CompareNames(EntryName(a), EntryName(b)) == CSTR_LESS_THAN;
  });
  std::wstring block;
  for (const auto& e : entries) {
    block += e;
    block += L'\0';
  }
  block += L'\0';
  if (entries.empty()) block += L'\0';  // an empty block is still two NULs
  return block;
}

// ---------------------------------------------------------------- Process

Win32Process::~Win32Process() {
  if (process_) CloseHandle(process_);
}

bool Win32Process::HasEnded() {
  DWORD code = 0;
  if (!GetExitCodeProcess(process_, &code)) return false;
  if (code != STILL_ACTIVE) return true;
  // A program may really return 259; its handle is signalled all the same.
  return WaitForSingleObject(process_, 0) == WAIT_OBJECT_0;
}

void Win32Process::End() { TerminateProcess(process_, 1); }

// -------------------------------------------------------- CapturedProcess

Win32CapturedProcess::~Win32CapturedProcess() {
  CloseHandle(pipe_);
  CloseHandle(process_);
}

ReadResult Win32CapturedProcess::Read(std::string& out, int timeoutMs) {
  const ULONGLONG deadline = GetTickCount64() + static_cast<ULONGLONG>(std::max(timeoutMs, 0));
  while (!finished_) {
    // Ask whether the child has ended before looking at the pipe: what it
    // wrote before ending is then already there to be drained.
    bool ended = WaitForSingleObject(process_, 0) == WAIT_OBJECT_0;
    DWORD available = 0;
    if (!PeekNamedPipe(pipe_, nullptr, 0, nullptr, &available, nullptr)) {
      finished_ = true;  // every writer has closed its end and nothing is left
      break;
    }
    if (available > 0) {
      char chunk[16384];
      DWORD got = 0;
      DWORD want = std::min<DWORD>(available, sizeof(chunk));
      if (!::ReadFile(pipe_, chunk, want, &got, nullptr) || got == 0) {
        finished_ = true;
        break;
      }
      out.append(chunk, got);
      return ReadResult::Data;
    }
    // The child has ended and its output is drained. A grandchild that
    // inherited the pipe may keep it open for ever; it is not ours to wait for.
    if (ended) {
      finished_ = true;
      break;
    }
    const ULONGLONG now = GetTickCount64();
    if (now >= deadline) return ReadResult::Quiet;
    WaitForSingleObject(process_, static_cast<DWORD>(std::min<ULONGLONG>(kPipePollMs, deadline - now)));
  }
  return ReadResult::Finished;
}

void Win32CapturedProcess::End() { TerminateProcess(process_, 1); }

// -------------------------------------------------------------- Processes

std::unique_ptr<Process> Win32Processes::ShellStart(const std::string& file, const std::string& parameters,
                                                    const std::string& workingFolder, bool show,
                                                    Lifetime) {
  std::wstring wfile = Wide(file);
  std::wstring wparams = Wide(parameters);
  std::wstring wfolder = Wide(workingFolder);
  SHELLEXECUTEINFOW sei{};
  sei.cbSize = sizeof(sei);
  // No error box of the shell when the file is missing: the caller sees the
  // missing result and reports it its own way.
  sei.fMask = SEE_MASK_NOASYNC | SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI;
  sei.lpVerb = L"open";
  sei.lpFile = wfile.c_str();
  sei.lpParameters = wparams.empty() ? nullptr : wparams.c_str();
  sei.lpDirectory = wfolder.empty() ? nullptr : wfolder.c_str();
  sei.nShow = show ? SW_SHOWNORMAL : SW_HIDE;
  ShellExecuteExW(&sei);
  if (!sei.hProcess) return nullptr;
  return std::make_unique<Win32Process>(sei.hProcess);
}

std::unique_ptr<CapturedProcess> Win32Processes::StartCaptured(const std::string& commandLine,
                                                               const std::string& workingFolder, bool show,
                                                               const EnvironmentAdditions& extra, Lifetime) {
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE readEnd = nullptr;
  HANDLE writeEnd = nullptr;
  if (!CreatePipe(&readEnd, &writeEnd, &inherit, 0)) return nullptr;
  SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);

  // Secrets reach the child only through its own environment block.
  std::vector<std::pair<std::wstring, std::wstring>> additions;
  for (const auto& [name, value] : extra) additions.emplace_back(Wide(name), Wide(value));
  wchar_t* ours = GetEnvironmentStringsW();
  std::wstring environment = MergeEnvironmentBlock(ours, additions);
  if (ours) FreeEnvironmentStringsW(ours);

  STARTUPINFOW si{};
  si.cb = sizeof(si);
  si.dwFlags = STARTF_USESTDHANDLES | STARTF_USESHOWWINDOW;
  si.wShowWindow = static_cast<WORD>(show ? SW_SHOWNORMAL : SW_HIDE);
  si.hStdOutput = writeEnd;
  // Our own standard handles, absent in a GUI process: error output of the
  // child is deliberately not captured.
  si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  si.hStdError = GetStdHandle(STD_ERROR_HANDLE);

  std::wstring cmd = Wide(commandLine);
  std::wstring folder = Wide(workingFolder);
  PROCESS_INFORMATION pi{};
  BOOL started = CreateProcessW(nullptr, cmd.data(), nullptr, nullptr, TRUE, CREATE_UNICODE_ENVIRONMENT,
                                environment.data(), folder.empty() ? nullptr : folder.c_str(), &si, &pi);
  // Only the child may hold the write end, or the pipe never reports its end.
  CloseHandle(writeEnd);
  if (!started) {
    CloseHandle(readEnd);
    return nullptr;
  }
  CloseHandle(pi.hThread);
  return std::make_unique<Win32CapturedProcess>(pi.hProcess, readEnd);
}

}  // namespace ferrule::win32
