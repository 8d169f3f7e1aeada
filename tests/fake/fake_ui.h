// The window of the in-memory machine: its controls, the activity log, the
// dialogs' answers and the events the message loop receives.
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/window.h"

namespace ferrule::testing {

class FakeSystem;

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

class FakeUi : public Ui {
 public:
  // The clock a wait for a program lets time pass on (each timeout advances
  // its tick); without one no time passes.
  FakeSystem* clock = nullptr;

  // ---- set-up
  // Events WaitEvent hands out; when none is left it reports a click on Quit.
  std::deque<UiEvent> events;
  // Events that arrive while a started program runs: dropped by the wait,
  // but a click on the quit control is a request to end the program.
  std::deque<UiEvent> eventsDuringWait;
  std::deque<MsgAnswer> messageAnswers;
  std::deque<std::string> promptAnswers;
  std::deque<std::string> folderAnswers;
  std::deque<std::vector<std::string>> fileAnswers;
  std::function<void()> onFolderDialog;  // runs while the folder dialog is open
  // Runs each time a wait hands the window its waiting messages: what the
  // user does meanwhile (a selection, say) happens here.
  std::function<void()> onDrain;
  // Requests to end the running program that waits take, one each.
  int endRequests = 0;
  int currentTab = 0;

  // ---- records
  std::vector<ShownMessage> messages;
  std::vector<std::string> folderDialogTitles;
  std::vector<std::string> promptTitles;
  struct FileDialog {
    std::string title, filter, initialFile;
    bool multiple = false;
  };
  std::vector<FileDialog> fileDialogs;  // every open-file dialog shown
  std::vector<std::string> statusHistory[2];
  std::vector<UiEvent> droppedEvents;
  int waitCalls = 0;
  int drains = 0;  // waits that handed the window its messages
  int visits = 0;  // visits that handled paint and timers, input left in the queue
  std::vector<std::pair<TaskbarProgress, int>> taskbarHistory;

  bool windowCreated = false;
  WindowSpec windowSpec;
  std::map<int, FakeControl> controls;
  std::string logText;
  // Each log entry with its timestamp; a block appended at once is split
  // into its entries again, at every line break before a timestamp.
  std::vector<std::string> logLines;
  std::vector<LogTone> logTones;  // the tone of each of logLines
  int logInsertions = 0;          // appends to the control
  std::string status[2];

  FakeControl& control(int id) { return controls.at(id); }
  // Log entries with the "yyyy/mm/dd hh:ii:ss " prefix removed.
  std::vector<std::string> LogMessages() const;
  // The last result line ("Done: ", "Failed: ", "Not checked: ") and its
  // tone; "" and Plain when there is none.
  std::pair<std::string, LogTone> LastResult() const;
  bool Logged(const std::string& message) const;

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
  void AppendLog(const std::string& text, LogTone tone) override;
  void SetStatus(int field, const std::string& text) override;
  std::string Status(int field) override { return (field == 0 || field == 1) ? status[field] : ""; }
  MsgAnswer MessageBox(const std::string& caption, const std::string& text, MsgButtons buttons,
                       MsgIcon icon) override;
  std::string InputPrompt(const std::string& title, const std::string& prompt, const std::string& initial) override;
  std::string BrowseForFolder(const std::string& title, const std::string& initialFolder) override;
  std::vector<std::string> OpenFiles(const std::string& title, const std::string& filter, bool multiple,
                                     const std::string& initialFile = "") override;
  UiEvent WaitEvent() override;
  // The process must be one FakeProcesses started.
  WaitResult WaitForProcessOrInput(Process& process, int timeoutMs) override;
  void DrainMessagesDroppingEvents() override;
  void VisitKeepingInput() override;
  bool TakeEndRequest() override;
  void SetTaskbarProgress(TaskbarProgress state, int percent) override;

 private:
  FakeControl* Find(int id);
};

}  // namespace ferrule::testing
