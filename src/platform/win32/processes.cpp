// Starting programs: through the shell, or with their output piped to us.
#include <windows.h>

#include <shellapi.h>

#include <algorithm>
#include <cwchar>

#include "platform/win32/jobs.h"
#include "platform/win32/output_pipe.h"
#include "platform/win32/platform_win32.h"
#include "platform/win32/text.h"

namespace ferrule::win32 {

namespace {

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

// -------------------------------------------------------------- Processes

std::unique_ptr<Process> Win32Processes::ShellStart(const std::string& file, const std::string& parameters,
                                                    const std::string& workingFolder, bool show,
                                                    Lifetime lifetime) {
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
  OwnedHandle process(sei.hProcess);
  // Into its job at once. The shell hands the program over already running
  // and has no suspended start, so a program it starts in its very first
  // instant, before this line, stays outside the job. CreateProcess cannot
  // stand in: what the shell adds (file associations, the elevation a
  // setup program asks for in its manifest) is why the shell starts these.
  OwnedHandle job = PutInJob(CreateJob(lifetime == Lifetime::EndsWithUs), process.get());
  return std::make_unique<Win32Process>(std::move(process), std::move(job));
}

std::unique_ptr<CapturedProcess> Win32Processes::StartCaptured(const std::string& commandLine,
                                                               const std::string& workingFolder, bool show,
                                                               const EnvironmentAdditions& extra,
                                                               Lifetime lifetime) {
  std::optional<OutputPipe> pipe = CreateOutputPipe();
  if (!pipe) return nullptr;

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
  si.hStdOutput = pipe->writeEnd.get();
  // Our own standard handles, absent in a GUI process: error output of the
  // child is deliberately not captured.
  si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  si.hStdError = GetStdHandle(STD_ERROR_HANDLE);

  std::wstring cmd = Wide(commandLine);
  std::wstring folder = Wide(workingFolder);
  PROCESS_INFORMATION pi{};
  // Started suspended and put into its job before it runs a single
  // instruction, so that nothing it starts is outside the job. In a process
  // group of its own, which Ctrl+C does not reach: a console's Ctrl+C is for
  // us, and we end the program the way the window's end button does, not in
  // the middle of whatever it writes. (The shell's starts need no such
  // flag: it gives a console program a console of its own.)
  BOOL started = CreateProcessW(nullptr, cmd.data(), nullptr, nullptr, TRUE,
                                CREATE_UNICODE_ENVIRONMENT | CREATE_SUSPENDED | CREATE_NEW_PROCESS_GROUP,
                                environment.data(),
                                folder.empty() ? nullptr : folder.c_str(), &si, &pi);
  // Only the child may hold the write end, or the pipe never reports its end.
  pipe->writeEnd.Reset();
  if (!started) return nullptr;
  OwnedHandle process(pi.hProcess);
  OwnedHandle thread(pi.hThread);
  OwnedHandle job = PutInJob(CreateJob(lifetime == Lifetime::EndsWithUs), process.get());
  ResumeThread(thread.get());
  return std::make_unique<Win32CapturedProcess>(std::move(process), std::move(job), std::move(pipe->readEnd));
}

}  // namespace ferrule::win32
