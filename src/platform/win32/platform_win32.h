// The Win32 side of the platform interfaces.
#pragma once

#include "platform/win32/window.h"  // first: it tames <windows.h> for platform.h

#include <string>
#include <utility>
#include <vector>

#include "platform/platform.h"
#include "platform/win32/handles.h"

namespace ferrule::win32 {

class Win32System final : public System {
 public:
  std::string GetEnv(const std::string& name) override;
  std::optional<std::string> ExpandEnvironment(const std::string& text) override;
  LocalTime Now() override;
  std::uint64_t TickMs() override;
  void Sleep(int ms) override;
  OsVersion WindowsVersion() override;
  bool IsAdmin() override;
  RelaunchOutcome RelaunchElevated(const std::string& copyPath, const std::string& parameters) override;
  std::string SystemFolder() override;
  std::string ShellFolderPath(ShellFolder folder) override;
  std::string ExecutablePath() override;
  std::vector<std::string> Arguments() override;
  std::string CurrentDirectory() override;
  std::string Utf8ToAnsi(const std::string& text) override;
  std::string AnsiToUtf8(const std::string& text) override;
  std::string OemToUtf8(const std::string& text) override;
  std::string LanguageName(std::uint16_t languageId) override;
  std::string RandomBytes(std::size_t count) override;
  std::string EmbeddedResource(const std::string& name) override;
  std::unique_ptr<RunClaim> ClaimOnlyRun(const std::string& who, std::string* holder) override;
  void ShowRunningWindow() override;
};

class Win32Registry final : public Registry {
 public:
  std::optional<RegValue> QueryValue(RegRoot root, const std::string& path, const std::string& name,
                                     RegView view) override;
  std::optional<std::string> EnumSubKey(RegRoot root, const std::string& path, int index,
                                        RegView view) override;
  std::optional<std::string> EnumValueName(RegRoot root, const std::string& path, int index,
                                           RegView view) override;
};

class Win32FileSystem final : public FileSystem {
 public:
  std::vector<DirEntry> ListFolder(const std::string& folder, const std::string& pattern) override;
  bool FileExists(const std::string& path) override;
  bool FolderExists(const std::string& path) override;
  std::optional<std::uint64_t> FileSize(const std::string& path) override;
  bool CanOpenForReading(const std::string& path) override;
  std::optional<std::string> ReadFile(const std::string& path) override;
  bool WriteFile(const std::string& path, const std::string& bytes) override;
  bool DeleteFile(const std::string& path) override;
  std::unique_ptr<AppendFile> OpenForAppend(const std::string& path) override;
  bool CopyFile(const std::string& from, const std::string& to, bool overwrite) override;
  bool MoveFile(const std::string& from, const std::string& to) override;
  bool CreateFolder(const std::string& path) override;
  bool RemoveFolder(const std::string& path) override;
  bool ClearReadOnly(const std::string& path) override;
  std::string VersionResource(const std::string& path) override;
};

// A started program in the job of its own (none when it could not be put
// into one); owns both handles.
class Win32Process final : public Process {
 public:
  Win32Process(OwnedHandle process, OwnedHandle job) : process_(std::move(process)), job_(std::move(job)) {}

  bool HasEnded() override;
  void End() override;
  HANDLE Handle() const { return process_.get(); }

 private:
  OwnedHandle process_;
  OwnedHandle job_;
};

// A started program whose standard output comes through an overlapped pipe:
// one read is always under way, so that a wait wakes as soon as output comes
// or the program ends, whichever is first.
class Win32CapturedProcess final : public CapturedProcess {
 public:
  Win32CapturedProcess(OwnedHandle process, OwnedHandle job, OwnedHandle readEnd);
  ~Win32CapturedProcess() override;
  Win32CapturedProcess(const Win32CapturedProcess&) = delete;
  Win32CapturedProcess& operator=(const Win32CapturedProcess&) = delete;

  ReadResult Read(std::string& out, int timeoutMs) override;
  void End() override;
  HANDLE Handle() const { return process_.get(); }

 private:
  bool StartRead();
  // Stops the read under way; what it took before it stopped is appended.
  void CancelRead(std::string& out);

  OwnedHandle process_;
  OwnedHandle job_;
  OwnedHandle pipe_;
  OwnedHandle readDone_;
  OVERLAPPED overlapped_{};
  std::vector<char> buffer_;
  bool reading_ = false;
  bool finished_ = false;
};

class Win32Processes final : public Processes {
 public:
  std::unique_ptr<Process> ShellStart(const std::string& file, const std::string& parameters,
                                      const std::string& workingFolder, bool show,
                                      Lifetime lifetime = Lifetime::EndsWithUs) override;
  std::unique_ptr<CapturedProcess> StartCaptured(const std::string& commandLine,
                                                 const std::string& workingFolder, bool show,
                                                 const EnvironmentAdditions& extra,
                                                 Lifetime lifetime = Lifetime::EndsWithUs) override;
};

class Win32ServiceManager final : public ServiceManager {
 public:
  std::optional<std::vector<ServiceStatusEntry>> EnumerateServices() override;
  bool StartService(const std::string& name) override;
  bool StopService(const std::string& name) override;
  std::optional<int> QueryServiceState(const std::string& name) override;
  // The look runs on a thread of its own, so that an asker never waits
  // longer than it chooses for a manager that hangs.
  std::unique_ptr<ServiceQuery> AskServiceState(const std::string& name) override;
  bool DeleteService(const std::string& name) override;
};

// The environment block a child receives: `current` (a block as
// GetEnvironmentStringsW gives it) with `additions` put in, each replacing a
// variable of the same name whatever its letter case, sorted by name without
// regard to case as CreateProcess expects. Ends in the double NUL.
std::wstring MergeEnvironmentBlock(const wchar_t* current,
                                   const std::vector<std::pair<std::wstring, std::wstring>>& additions);

// All of the above, ready to hand to the program.
struct Win32Platform {
  Win32System sys;
  Win32Registry reg;
  Win32FileSystem fs;
  Win32Processes proc;
  Win32ServiceManager svc;
  Win32Ui ui;

  Platform Get() { return Platform{sys, reg, fs, proc, svc, ui, ui}; }
};

}  // namespace ferrule::win32
