// The main window: its controls by number, their events, the waits, the
// dialogs. Its parts live apart: creation (window.cpp), the controls by
// number (controls.cpp), the messages and waits (window_messages.cpp), the
// dialogs (dialogs.cpp); the log, the combo boxes, the lists and the taskbar
// button have files of their own.
#pragma once

#include "platform/win32/windows_api.h"

#include <deque>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/win32/handles.h"
#include "platform/win32/log_view.h"
#include "platform/win32/taskbar.h"
#include "platform/window.h"

namespace ferrule::win32 {

// Window ids that a driver outside the process relies on.
constexpr int kFirstPageId = 1000;     // tab page i is the child window 1000 + i
constexpr int kPromptEditId = 1001;    // input prompt: the edit field
constexpr int kPromptTextId = 1002;    // input prompt: the prompt text
extern const wchar_t kMainWindowClass[];
extern const wchar_t kPageWindowClass[];

class Win32Ui final : public Ui {
 public:
  Win32Ui() = default;
  ~Win32Ui() override;
  Win32Ui(const Win32Ui&) = delete;
  Win32Ui& operator=(const Win32Ui&) = delete;

  bool Create(const WindowSpec& layout) override;

  bool Exists(int id) override;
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
  void InsertRow(int id, int position, const std::vector<std::string>& cells,
                 std::uint32_t backgroundRgb) override;
  int RowCount(int id) override;
  std::string RowCell(int id, int row, int column) override;
  int SelectedRow(int id) override;
  void SelectRow(int id, int row) override;

  int CurrentTab() override;

  void AppendLog(const std::string& text, LogTone tone) override;
  void SetStatus(int field, const std::string& text) override;
  std::string Status(int field) override;

  MsgAnswer MessageBox(const std::string& caption, const std::string& text, MsgButtons buttons,
                       MsgIcon icon) override;
  std::string InputPrompt(const std::string& title, const std::string& prompt,
                          const std::string& initial) override;
  std::string BrowseForFolder(const std::string& title, const std::string& initialFolder) override;
  std::vector<std::string> OpenFiles(const std::string& title, const std::string& filter, bool multiple,
                                     const std::string& initialFile = "") override;

  UiEvent WaitEvent() override;
  WaitResult WaitForProcessOrInput(Process& process, int timeoutMs) override;
  void DrainMessagesDroppingEvents() override;
  void VisitKeepingInput() override;
  bool TakeEndRequest() override;
  void SetTaskbarProgress(TaskbarProgress state, int percent) override;

  HWND MainWindow() const { return main_; }
  HWND LogControl() const { return log_.Control(); }
  // The log's lines that wait for the window to handle messages, in the control.
  void ShowPendingLog();

 private:
  struct ControlInfo {
    HWND hwnd = nullptr;
    ControlKind kind = ControlKind::Label;
    int group = 0;  // options that exclude each other share a group
  };

  // Events raised by our own calls are ours, not the user's: they are not
  // recorded while one of these is alive.
  class Quiet {
   public:
    explicit Quiet(Win32Ui& ui) : ui_(ui) { ++ui_.quiet_; }
    ~Quiet() { --ui_.quiet_; }
    Quiet(const Quiet&) = delete;
    Quiet& operator=(const Quiet&) = delete;

   private:
    Win32Ui& ui_;
  };

  static LRESULT CALLBACK MainProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
  static LRESULT CALLBACK PageProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
  bool RegisterClasses();
  HWND CreateControl(const ControlSpec& c, HWND parent, int y, bool startsGroup);
  void CreateTabPages(HWND tab, const ControlSpec& c);
  void ShowPage(int index);
  void SyncPageWithTab();
  // The WM_COMMAND / WM_NOTIFY handling shared by the window and its pages.
  bool OnCommand(WPARAM wp, LPARAM lp);
  bool OnNotify(NMHDR* hdr, LRESULT& result);
  void Record(UiEvent::Kind kind, int id);
  void RecordControl(int id, HWND from);
  // A request to end the running program among the messages a wait handles.
  bool IsEndKey(const MSG& msg) const;
  void KeepEndRequests();
  // COM in a single-threaded apartment, for the shell's dialogs and the
  // taskbar button; false when it cannot be had.
  bool ComReady();

  const ControlInfo* Find(int id) const;
  HWND Hwnd(int id) const;
  HWND Combo(int id) const;
  HWND ListView(int id) const;
  HWND FindLogControl() const;

  HWND main_ = nullptr;
  HWND status_ = nullptr;
  int logId_ = 0;   // the activity log's control
  int quitId_ = 0;  // the control a WM_QUIT stands for
  LogView log_;
  HWND tab_ = nullptr;
  HWND tooltip_ = nullptr;
  OwnedFont font_;
  std::vector<HWND> pages_;
  int shownPage_ = -1;
  std::map<int, ControlInfo> controls_;
  std::set<int> tooltips_;
  std::deque<UiEvent> events_;
  int quiet_ = 0;
  bool pumping_ = false;  // inside our own GetMessage / PeekMessage dispatch
  bool quitSeen_ = false;
  int endRequests_ = 0;  // not yet taken by TakeEndRequest
  bool comReady_ = false;
  TaskbarButton taskbar_;
  UINT taskbarButtonCreated_ = 0;  // the message Explorer sends when it made our button
};

}  // namespace ferrule::win32
