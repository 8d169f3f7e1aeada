// An in-memory Windows machine for unit tests: registry, files, processes
// and the window, recording what the program did.
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace ferrule::testing {

// One program the machine was asked to start.
struct ProcessCall {
  bool captured = false;       // StartCaptured (else ShellStart)
  std::string file;            // ShellStart: the file; StartCaptured: ""
  std::string parameters;      // ShellStart: the parameters
  std::string commandLine;     // StartCaptured: the whole command line
  std::string workingFolder;
  bool shown = false;          // in a visible window
  EnvironmentAdditions extra;
};

// How a started program behaves.
struct ProcessBehaviour {
  bool starts = true;
  std::string output;          // standard output bytes (captured runs)
  int waits = 0;               // WaitForProcessOrInput timeouts before it ends
};

struct FakeControl {
  ControlSpec layout;
  std::string text;
  std::string tooltip;
  bool enabled = true;
  bool checked = false;
  std::vector<std::string> items;
  int selected = -1;
  std::vector<std::vector<std::string>> rows;
  std::vector<std::uint32_t> rowColours;
};

struct ShownMessage {
  std::string caption, text;
  MsgButtons buttons;
  MsgIcon icon;
};

class FakeMachine : public System,
                    public Registry,
                    public FileSystem,
                    public Processes,
                    public ServiceManager,
                    public Ui {
 public:
  FakeMachine();
  Platform platform() { return Platform{*this, *this, *this, *this, *this, *this}; }

  // ---- set-up
  std::map<std::string, std::string> env;  // keys compared case-blind
  void SetEnv(const std::string& name, const std::string& value);
  LocalTime now{2026, 12, 15, 9, 30, 5};
  std::uint64_t tick = 1000;
  OsVersion windows{10, 0, 19045};
  bool admin = true;
  std::string exePath = "C:\\Tools\\ferrule.exe";
  std::vector<std::string> arguments;
  std::string currentDir = "C:\\Tools";
  std::string desktop = "C:\\Users\\user1\\Desktop";
  std::string commonDesktop = "C:\\Users\\Public\\Desktop";

  void SetRegValue(const std::string& keyPath, const std::string& name, const RegValue& value);
  void SetRegString(const std::string& keyPath, const std::string& name, const std::string& value,
                    std::uint32_t type = kRegSz);
  void AddRegKey(const std::string& keyPath);
  void ClearRegistry() { keys_.clear(); }
  // Keys are set by their path in the 64-bit view. As on Windows, the
  // 32-bit view shows SOFTWARE\Wow6432Node in place of SOFTWARE; every
  // other key is the same in both views.

  void AddFile(const std::string& path, const std::string& bytes = "x", const std::string& versionBlock = "");
  void AddFolder(const std::string& path);
  bool HasFile(const std::string& path) const;
  std::string FileText(const std::string& path) const;
  std::set<std::string> lockedFiles;  // lower-case paths another process writes

  std::function<ProcessBehaviour(const ProcessCall&)> onProcess;
  std::vector<ProcessCall> calls;

  // Events WaitEvent hands out; when none is left it reports a click on Quit.
  std::deque<UiEvent> events;
  // Events that arrive while a started program runs (dropped by the wait).
  std::deque<UiEvent> eventsDuringWait;
  std::deque<MsgAnswer> messageAnswers;
  std::deque<std::string> promptAnswers;
  std::deque<std::string> folderAnswers;
  std::deque<std::vector<std::string>> fileAnswers;
  std::vector<ShownMessage> messages;
  std::vector<std::string> folderDialogTitles;
  std::vector<std::string> promptTitles;
  std::function<void()> onFolderDialog;  // runs while the folder dialog is open
  std::vector<std::string> statusHistory[2];
  std::vector<UiEvent> droppedEvents;

  bool windowCreated = false;
  WindowSpec windowSpec;
  std::map<int, FakeControl> controls;
  std::string logText;
  std::vector<std::string> logLines;  // each appended text, without timestamps stripped
  std::string status[2];

  FakeControl& control(int id) { return controls.at(id); }
  // Log entries with the "yyyy/mm/dd hh:ii:ss " prefix removed.
  std::vector<std::string> LogMessages() const;
  bool Logged(const std::string& message) const;

  // ---- System
  std::string GetEnv(const std::string& name) override;
  std::optional<std::string> ExpandEnvironment(const std::string& text) override;
  LocalTime Now() override { return now; }
  std::uint64_t TickMs() override { return tick; }
  void Sleep(int ms) override { tick += static_cast<std::uint64_t>(ms); }
  OsVersion WindowsVersion() override { return windows; }
  bool IsAdmin() override { return admin; }
  bool RelaunchElevated(const std::string& copyPath, const std::string& parameters) override;
  std::string ShellFolderPath(ShellFolder folder) override;
  std::string ExecutablePath() override { return exePath; }
  std::vector<std::string> Arguments() override { return arguments; }
  std::string CurrentDirectory() override { return currentDir; }
  std::string Utf8ToAnsi(const std::string& text) override;
  std::string AnsiToUtf8(const std::string& text) override;
  std::string LanguageName(std::uint16_t languageId) override;
  // Counting bytes from randomSeed, so that a test can predict them.
  std::string RandomBytes(std::size_t count) override {
    std::string bytes;
    for (std::size_t i = 0; i < count; ++i) bytes += static_cast<char>(randomSeed++);
    return bytes;
  }
  unsigned char randomSeed = 0;
  std::map<std::string, std::string> resources;  // EmbeddedResource by name
  std::string EmbeddedResource(const std::string& name) override {
    auto it = resources.find(name);
    return it == resources.end() ? "" : it->second;
  }
  std::vector<std::pair<std::string, std::string>> relaunches;
  // This machine as the elevated process of the last relaunch sees it: an
  // administrator, running the copy (or the same program) with the relaunch's
  // parameters split as the C runtime splits them.
  void BecomeRelaunchedProcess();

  // ---- Registry
  std::optional<RegValue> QueryValue(RegRoot root, const std::string& path, const std::string& name,
                                     RegView view) override;
  std::optional<std::string> EnumSubKey(RegRoot root, const std::string& path, int index, RegView view) override;
  std::optional<std::string> EnumValueName(RegRoot root, const std::string& path, int index, RegView view) override;

  // ---- FileSystem
  std::vector<DirEntry> ListFolder(const std::string& folder, const std::string& pattern) override;
  bool FileExists(const std::string& path) override { return HasFile(path); }
  bool FolderExists(const std::string& path) override;
  std::optional<std::uint64_t> FileSize(const std::string& path) override;
  bool CanOpenForReading(const std::string& path) override;
  std::optional<std::string> ReadFile(const std::string& path) override;
  bool WriteFile(const std::string& path, const std::string& bytes) override;
  bool DeleteFile(const std::string& path) override;
  bool CopyFile(const std::string& from, const std::string& to, bool overwrite) override;
  bool MoveFile(const std::string& from, const std::string& to) override;
  bool CreateFolder(const std::string& path) override;
  bool RemoveFolder(const std::string& path) override;
  std::vector<std::string> removedFolders;
  // Lower-case paths of directory links: what is below one stands for its
  // target's content, which removing the link leaves alone (and unrecorded).
  std::set<std::string> folderLinks;
  bool ClearReadOnly(const std::string& path) override;
  std::set<std::string> readOnlyFiles;  // lower-case paths; writes and deletes fail until cleared
  std::string VersionResource(const std::string& path) override;
  std::vector<std::string> deletedFiles;
  std::vector<std::pair<std::string, std::string>> writes;  // every WriteFile: path, bytes

  // ---- Processes
  std::unique_ptr<Process> ShellStart(const std::string& file, const std::string& parameters,
                                      const std::string& workingFolder, bool show) override;
  std::unique_ptr<CapturedProcess> StartCaptured(const std::string& commandLine, const std::string& workingFolder,
                                                 bool show, const EnvironmentAdditions& extra) override;

  // ---- ServiceManager
  struct FakeService {
    std::string name;
    int state = kServiceStopped;
  };
  std::vector<FakeService> services;  // in the manager's order
  bool serviceManagerOpens = true;
  void AddService(const std::string& name, int state) { services.push_back({name, state}); }
  FakeService* FindService(const std::string& name);
  std::optional<std::vector<ServiceStatusEntry>> EnumerateServices() override;
  bool StartService(const std::string& name) override;
  bool StopService(const std::string& name) override;
  std::optional<int> QueryServiceState(const std::string& name) override;
  bool DeleteService(const std::string& name) override;
  std::vector<std::string> serviceRequests;  // "start X", "stop X", "delete X"

  // ---- Ui
  bool Create(const WindowSpec& layout) override;
  bool Exists(int id) override { return controls.count(id) != 0; }
  void Enable(int id, bool enabled) override;
  bool IsEnabled(int id) override;
  std::string GetText(int id) override;
  void SetText(int id, const std::string& text) override;
  void SetTooltip(int id, const std::string& text) override;
  bool IsChecked(int id) override;
  void SetChecked(int id, bool checked) override;
  void ClearItems(int id) override;
  void AddItem(int id, const std::string& text) override;
  void InsertItem(int id, int position, const std::string& text) override;
  void RemoveItem(int id, int position) override;
  int ItemCount(int id) override;
  std::string ItemText(int id, int position) override;
  void SetItemText(int id, int position, const std::string& text) override;
  int SelectedItem(int id) override;
  void SelectItem(int id, int position) override;
  void ClearRows(int id) override;
  void InsertRow(int id, int position, const std::vector<std::string>& cells, std::uint32_t backgroundRgb) override;
  int RowCount(int id) override;
  std::string RowCell(int id, int row, int column) override;
  int SelectedRow(int id) override;
  void SelectRow(int id, int row) override;
  int CurrentTab() override { return currentTab; }
  void AppendLog(const std::string& text) override;
  void SetStatus(int field, const std::string& text) override;
  std::string Status(int field) override { return (field == 0 || field == 1) ? status[field] : ""; }
  MsgAnswer MessageBox(const std::string& caption, const std::string& text, MsgButtons buttons,
                       MsgIcon icon) override;
  std::string InputPrompt(const std::string& title, const std::string& prompt, const std::string& initial) override;
  std::string BrowseForFolder(const std::string& title, const std::string& initialFolder) override;
  std::vector<std::string> OpenFiles(const std::string& title, const std::string& filter, bool multiple,
                                     const std::string& initialFile = "") override;
  struct FileDialog {
    std::string title, filter, initialFile;
    bool multiple = false;
  };
  std::vector<FileDialog> fileDialogs;  // every open-file dialog shown
  UiEvent WaitEvent() override;
  WaitResult WaitForProcessOrInput(Process& process, int timeoutMs) override;
  void DrainMessagesDroppingEvents() override;
  int currentTab = 0;
  int waitCalls = 0;

 private:
  struct Key {
    std::vector<std::string> subKeys;  // in creation order
    std::vector<std::pair<std::string, RegValue>> values;
  };
  Key* FindKey(const std::string& path);
  Key& MakeKey(const std::string& path);
  std::map<std::string, Key> keys_;  // lower-case path

  struct File {
    std::string path, bytes, versionBlock;
  };
  std::map<std::string, File> files_;  // lower-case path
  std::map<std::string, std::string> folders_;  // lower-case path -> path
  FakeControl* Find(int id);
};

// A VS_VERSIONINFO block as resource compilers write it, for tests that read versions.
std::string MakeVersionBlock(const std::vector<std::pair<std::string, std::string>>& fields,
                             std::uint16_t language = 0x0409, std::uint16_t codePage = 0x04B0);

// A registry string value as stored (UTF-16LE with terminator).
RegValue RegString(const std::string& text, std::uint32_t type = kRegSz);

}  // namespace ferrule::testing
