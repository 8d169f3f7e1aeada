// The narrow interfaces through which the program reaches Windows.
//
// Everything above this line is portable C++ and is tested natively against
// tests/fake/fake_machine.*; src/platform/win32/ implements these interfaces
// on Win32 and is the only code that includes <windows.h>.
//
// Text crosses this line as UTF-8 std::string; the Win32 side converts to
// UTF-16 (and to the ANSI code page where asked). No method throws.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace ferrule {

// Name/value pairs a child process receives on top of our own environment.
using EnvironmentAdditions = std::vector<std::pair<std::string, std::string>>;

// ---------------------------------------------------------------- system

struct LocalTime {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};

struct OsVersion {
  int major = 0, minor = 0, build = 0;
};

// Shell folders the program asks for.
enum class ShellFolder { Desktop, CommonDesktop };

// How a start with administrative rights went: started, the user declined
// the elevation prompt, or Windows could not start it (the reason in text).
struct RelaunchOutcome {
  enum Kind { Started, Declined, Failed } kind = Failed;
  std::string reason;
};

// The claim of the one run of the program on a machine; let go on destruction.
class RunClaim {
 public:
  virtual ~RunClaim() = default;
};

class System {
 public:
  virtual ~System() = default;
  // Environment variable of this process; "" when unset. Case-blind, as on Windows.
  virtual std::string GetEnv(const std::string& name) = 0;
  // ExpandEnvironmentStrings; nullopt when the expansion fails.
  virtual std::optional<std::string> ExpandEnvironment(const std::string& text) = 0;
  virtual LocalTime Now() = 0;
  // Milliseconds from an arbitrary start; only differences matter.
  virtual std::uint64_t TickMs() = 0;
  virtual void Sleep(int ms) = 0;
  // The true Windows version (not the compatibility-shimmed one).
  virtual OsVersion WindowsVersion() = 0;
  // Member of the local Administrators group (filtered tokens are not).
  virtual bool IsAdmin() = 0;
  // Copies the running executable to copyPath (when not empty, overwriting,
  // result ignored) and starts it (or ourselves) with the verb runas.
  virtual RelaunchOutcome RelaunchElevated(const std::string& copyPath, const std::string& parameters) = 0;
  // Windows' own system folder (GetSystemDirectory), where its tools are:
  // not taken from the environment, which the user sets.
  virtual std::string SystemFolder() = 0;
  // Raw path of a shell folder as the shell gives it (no trailing backslash added).
  virtual std::string ShellFolderPath(ShellFolder folder) = 0;
  // Full path of the running executable.
  virtual std::string ExecutablePath() = 0;
  // The arguments the process was started with, after the program's own
  // name, split as the C runtime splits a command line.
  virtual std::vector<std::string> Arguments() = 0;
  virtual std::string CurrentDirectory() = 0;
  // Conversions between UTF-8 and the system ANSI code page. Characters the
  // code page lacks are lost (replaced) on the way to ANSI.
  virtual std::string Utf8ToAnsi(const std::string& text) = 0;
  virtual std::string AnsiToUtf8(const std::string& text) = 0;
  // Text in the OEM code page (what console tools write to a pipe or a
  // redirected file unless told otherwise) as UTF-8.
  virtual std::string OemToUtf8(const std::string& text) = 0;
  // Display name of a language id (VerLanguageName).
  virtual std::string LanguageName(std::uint16_t languageId) = 0;
  // Bytes from the system's cryptographic random generator.
  virtual std::string RandomBytes(std::size_t count) = 0;
  // The bytes of a binary resource the executable carries (RCDATA, by name);
  // empty when there is none.
  virtual std::string EmbeddedResource(const std::string& /*name*/) { return ""; }
  // Claims the one run of the program on this machine for `who` (what runs:
  // the window, a plan); the claim lasts as long as the returned object.
  // Nothing when another run holds it, whose `who` then goes into holder.
  virtual std::unique_ptr<RunClaim> ClaimOnlyRun(const std::string& who, std::string* holder) = 0;
  // Brings the program's window that runs now to the front.
  virtual void ShowRunningWindow() = 0;
};

// -------------------------------------------------------------- registry

enum class RegRoot { LocalMachine, CurrentUser };

// Registry types as Windows numbers them.
enum RegType : std::uint32_t {
  kRegNone = 0,
  kRegSz = 1,
  kRegExpandSz = 2,
  kRegBinary = 3,
  kRegDword = 4,
  kRegMultiSz = 7,
  kRegQword = 11,
};

// A value as the registry holds it. For the string types, data is the
// UTF-16LE bytes exactly as stored (terminators included when stored).
struct RegValue {
  std::uint32_t type = kRegNone;
  std::vector<std::uint8_t> data;
};

// The registry view a key is opened in: KEY_WOW64_32KEY or KEY_WOW64_64KEY.
// Windows keeps most of HKLM\SOFTWARE apart for 32-bit and 64-bit programs
// (the 32-bit view is its Wow6432Node branch), while keys such as those
// under HKLM\SYSTEM are the same in both. A key opened with neither flag is
// in the opening program's own view, so every read names its view.
enum class RegView { Bits32, Bits64 };

class Registry {
 public:
  virtual ~Registry() = default;
  // Paths come without leading/trailing backslash.
  virtual std::optional<RegValue> QueryValue(RegRoot root, const std::string& path,
                                             const std::string& name, RegView view) = 0;
  virtual std::optional<std::string> EnumSubKey(RegRoot root, const std::string& path,
                                                int index, RegView view) = 0;
  virtual std::optional<std::string> EnumValueName(RegRoot root, const std::string& path,
                                                   int index, RegView view) = 0;
};

// ----------------------------------------------------------- file system

struct DirEntry {
  std::string name;
  bool isFolder = false;
  bool isLink = false;  // a reparse point (junction, directory link): not to be entered
};

// A file that grows at its end. Each Append reaches the disk before it
// returns (written through), so a machine that stops loses nothing appended.
class AppendFile {
 public:
  virtual ~AppendFile() = default;
  virtual bool Append(const std::string& bytes) = 0;
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;
  // Entries of folder matching a wildcard pattern ("*.*", "fin.exe"), in
  // the order the file system lists them; empty when it cannot be listed.
  virtual std::vector<DirEntry> ListFolder(const std::string& folder, const std::string& pattern) = 0;
  virtual bool FileExists(const std::string& path) = 0;
  virtual bool FolderExists(const std::string& path) = 0;
  // Size in bytes; nullopt for a missing file or a folder.
  virtual std::optional<std::uint64_t> FileSize(const std::string& path) = 0;
  // Open for reading sharing only reading, then close again at once.
  virtual bool CanOpenForReading(const std::string& path) = 0;
  // Whole file as bytes; nullopt when it cannot be read.
  virtual std::optional<std::string> ReadFile(const std::string& path) = 0;
  // Creates or replaces the file with exactly these bytes.
  virtual bool WriteFile(const std::string& path, const std::string& bytes) = 0;
  virtual bool DeleteFile(const std::string& path) = 0;
  // Opens the file for appending, creating it when missing; other programs
  // may read it meanwhile. nullptr when it cannot be opened.
  virtual std::unique_ptr<AppendFile> OpenForAppend(const std::string& path) = 0;
  virtual bool CopyFile(const std::string& from, const std::string& to, bool overwrite) = 0;
  // MoveFileW: the file takes the new name (on another volume it is copied
  // and the original deleted). Fails, changing nothing, when a file of the
  // new name exists or the file is open in another program.
  virtual bool MoveFile(const std::string& from, const std::string& to) = 0;
  virtual bool CreateFolder(const std::string& path) = 0;
  // Removes an empty folder, or a directory link without touching what it
  // points to (read-only flag cleared first).
  virtual bool RemoveFolder(const std::string& path) = 0;
  // Sets the file's attributes to normal (clears a read-only flag).
  virtual bool ClearReadOnly(const std::string& path) = 0;
  // The raw version resource (VS_VERSIONINFO block) of a file; empty when none.
  virtual std::string VersionResource(const std::string& path) = 0;
};

// -------------------------------------------------------------- processes

// A started program that we wait for. Each lives in a job of its own, so that
// ending it ends every program it started too.
class Process {
 public:
  virtual ~Process() = default;
  virtual bool HasEnded() = 0;
  // Ends the program and everything it started, at once.
  virtual void End() = 0;
};

// What a bounded read of a started program's output found.
enum class ReadResult {
  Data,      // output was appended
  Quiet,     // nothing came within the time
  Finished,  // the program has ended and its output is drained
};

// A started program whose standard output we read.
class CapturedProcess {
 public:
  virtual ~CapturedProcess() = default;
  // Waits at most timeoutMs, without spinning, for output; appends what was read.
  virtual ReadResult Read(std::string& out, int timeoutMs) = 0;
  // Ends the program and everything it started, at once.
  virtual void End() = 0;
};

// Whether a started program ends with the program that started it. Setup and
// installers must finish what they began, whatever happens to us; every other
// program is ended with us, so that nothing we started outlives us.
enum class Lifetime { EndsWithUs, MayOutliveUs };

class Processes {
 public:
  virtual ~Processes() = default;
  // ShellExecuteEx "open" in workingFolder, hidden or in a normal visible
  // window. nullptr when it could not start.
  virtual std::unique_ptr<Process> ShellStart(const std::string& file, const std::string& parameters,
                                              const std::string& workingFolder, bool show,
                                              Lifetime lifetime = Lifetime::EndsWithUs) = 0;
  // CreateProcess with a piped standard output; commandLine is complete.
  // nullptr when it could not start.
  virtual std::unique_ptr<CapturedProcess> StartCaptured(const std::string& commandLine,
                                                         const std::string& workingFolder, bool show,
                                                         const EnvironmentAdditions& extra,
                                                         Lifetime lifetime = Lifetime::EndsWithUs) = 0;
};

// ---------------------------------------------------------------- services

// Current states as the service control manager reports them.
enum ServiceState : int {
  kServiceStopped = 1,
  kServiceStartPending = 2,
  kServiceStopPending = 3,
  kServiceRunning = 4,
  kServiceContinuePending = 5,
  kServicePausePending = 6,
  kServicePaused = 7,
};

struct ServiceStatusEntry {
  std::string name;  // the key name the service is registered under
  int state = 0;
};

// A look at a service's state that is asked on its own and may take long (a
// manager busy with another request, a service that hangs): whoever waits for
// the answer waits in bounded turns and stays free meanwhile.
class ServiceQuery {
 public:
  virtual ~ServiceQuery() = default;
  // Waits at most timeoutMs for the answer; true once it has come.
  virtual bool Wait(int timeoutMs) = 0;
  // The answer, as QueryServiceState gives it; read once Wait said true.
  virtual std::optional<int> State() = 0;
};

class ServiceManager {
 public:
  virtual ~ServiceManager() = default;
  // Every Win32 service (own and shared process) in any state, in the
  // manager's order; nullopt when the manager cannot be opened.
  virtual std::optional<std::vector<ServiceStatusEntry>> EnumerateServices() = 0;
  // StartService without arguments; false when a handle cannot be opened or the request fails.
  virtual bool StartService(const std::string& name) = 0;
  // ControlService SERVICE_CONTROL_STOP.
  virtual bool StopService(const std::string& name) = 0;
  // The state an interrogation reports now; nullopt when the service cannot be opened.
  virtual std::optional<int> QueryServiceState(const std::string& name) = 0;
  // QueryServiceState asked without waiting for it; never nullptr.
  virtual std::unique_ptr<ServiceQuery> AskServiceState(const std::string& name) = 0;
  // DeleteService; false when it cannot be opened or deleted.
  virtual bool DeleteService(const std::string& name) = 0;
};

// How a log entry is drawn: in the log's own colour, or in green / red so that
// the eye finds a command's result among the tools' output.
enum class LogTone { Plain, Good, Bad };

// ----------------------------------------------------------------- dialogs

enum class MsgButtons { Ok, YesNo, YesNoCancel, OkCancel };
enum class MsgIcon { None, Information, Warning, Error, Question };
enum class MsgAnswer { Ok, Yes, No, Cancel };

// The questions a command may ask its user: the window's modal dialogs, or a
// console's stand-ins for them.
class Dialogs {
 public:
  virtual ~Dialogs() = default;
  virtual MsgAnswer MessageBox(const std::string& caption, const std::string& text, MsgButtons buttons,
                               MsgIcon icon) = 0;
  // Modal one-line prompt; "" when cancelled.
  virtual std::string InputPrompt(const std::string& title, const std::string& prompt,
                                  const std::string& initial) = 0;
  // Folder dialog; "" when cancelled.
  virtual std::string BrowseForFolder(const std::string& title, const std::string& initialFolder) = 0;
  // Open-file dialog. filter: pairs of description and pattern joined by '|'
  // ("Backup files|*.bak|All files|*.*"). initialFile is preset in the file
  // name field ("" for none). Empty when cancelled.
  virtual std::vector<std::string> OpenFiles(const std::string& title, const std::string& filter,
                                             bool multiple, const std::string& initialFile = "") = 0;
};

// ------------------------------------------------------------------- waits

enum class WaitResult { Ended, Input, Timeout };

// What a wait for a started program keeps going meanwhile: the window's own
// messages (paint, timers, the log's new lines), or nothing for a console.
// Control events that arrive meanwhile start no command; a request to end
// the running program (the window's end button, Esc, a console's Ctrl+C) is
// kept for the wait to take.
class Waits {
 public:
  virtual ~Waits() = default;
  // Waits at most timeoutMs for the process to end or for a message to arrive.
  virtual WaitResult WaitForProcessOrInput(Process& process, int timeoutMs) = 0;
  // Handles every waiting message; control events are dropped.
  virtual void DrainMessagesDroppingEvents() = 0;
  // Handles the window's paint, timer and sent messages, and the end
  // button's (and Esc); all other input stays in the queue, for the turn
  // after the command.
  virtual void VisitKeepingInput() = 0;
  // True once for each request to end the running program since the last call.
  virtual bool TakeEndRequest() = 0;
};

// Everything the program needs from the machine.
struct Platform {
  System& sys;
  Registry& reg;
  FileSystem& fs;
  Processes& proc;
  ServiceManager& svc;
  Dialogs& dialogs;
  Waits& waits;
};

}  // namespace ferrule
