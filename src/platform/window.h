// The window: its controls by number, the activity log, the status bar and
// the events of its message loop. Only the shell and the platform's own
// implementation see it; every layer below the shell reaches the user
// through Dialogs and Waits alone.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace ferrule {

enum class ControlKind {
  Button,
  MultiLineButton,
  Label,
  TextField,
  ReadOnlyField,
  PasswordField,
  EditableCombo,
  DropDownList,
  CheckBox,
  Option,
  List,
  Editor,
  TabPanel,
};

// Where a control lives: on the window itself or on one of the tab pages.
enum class Page { Window = -1, Install = 0, Services = 1, Databases = 2 };

struct ListColumn {
  std::string caption;
  int width = 0;
};

struct ControlSpec {
  int id = 0;
  Page page = Page::Window;
  ControlKind kind = ControlKind::Label;
  std::string caption;              // caption or initial text
  int x = 0, y = 0, width = 0, height = 0;
  bool aboveStatusBar = false;      // y is counted as y - status bar height
  std::string tooltip;
  bool enabled = true;
  bool checked = false;             // check boxes and options
  std::vector<std::string> items;   // tab captions, drop-down items
  int selected = -1;                // initially selected item
  std::vector<ListColumn> columns;  // report-view lists
};

struct WindowSpec {
  std::string title;
  int clientWidth = 1000, clientHeight = 640;
  std::vector<int> statusWidths;    // status bar fields, left to right
  std::string initialStatus;
  std::vector<ControlSpec> controls;  // in creation order
  // Numbers the window itself treats apart: the status bar's window id (a
  // driver outside the process finds it by it), the activity log (its text
  // changes raise no event), and the control a WM_QUIT stands for.
  int statusBarId = 0;
  int logId = 0;
  int quitId = 0;
};

// What one message of the thread turned out to be.
struct UiEvent {
  enum Kind { Control, WindowNotification, Other } kind = Other;
  int id = 0;  // control number for Control events
};

constexpr std::uint32_t kDefaultRowColour = 0xFFFFFFFFu;

// What the taskbar button shows of the work in hand: nothing, a share done,
// a step whose length is not known, or a step that failed.
enum class TaskbarProgress { None, Normal, Indeterminate, Error };

class Ui : public Dialogs, public Waits {
 public:
  ~Ui() override = default;
  virtual bool Create(const WindowSpec& layout) = 0;

  virtual bool Exists(int id) = 0;
  virtual void Enable(int id, bool enabled) = 0;
  virtual bool IsEnabled(int id) = 0;
  virtual std::string GetText(int id) = 0;
  virtual void SetText(int id, const std::string& text) = 0;
  virtual void SetTooltip(int id, const std::string& text) = 0;
  virtual bool IsChecked(int id) = 0;
  virtual void SetChecked(int id, bool checked) = 0;

  // Combo boxes and drop-down lists.
  virtual void ClearItems(int id) = 0;
  virtual void AddItem(int id, const std::string& text) = 0;
  virtual void InsertItem(int id, int position, const std::string& text) = 0;
  virtual void RemoveItem(int id, int position) = 0;
  virtual int ItemCount(int id) = 0;
  virtual std::string ItemText(int id, int position) = 0;
  virtual void SetItemText(int id, int position, const std::string& text) = 0;
  virtual int SelectedItem(int id) = 0;  // -1 for none
  virtual void SelectItem(int id, int position) = 0;

  // Report-view lists.
  virtual void ClearRows(int id) = 0;
  virtual void InsertRow(int id, int position, const std::vector<std::string>& cells,
                         std::uint32_t backgroundRgb) = 0;  // 0xRRGGBB, or kDefaultRowColour
  virtual int RowCount(int id) = 0;
  virtual std::string RowCell(int id, int row, int column) = 0;
  virtual int SelectedRow(int id) = 0;  // -1 for none
  virtual void SelectRow(int id, int row) = 0;

  virtual int CurrentTab() = 0;

  // The activity log: append at the end without rebuilding, then select the end.
  virtual void AppendLog(const std::string& text, LogTone tone) = 0;
  virtual void SetStatus(int field, const std::string& text) = 0;
  virtual std::string Status(int field) = 0;
  // The taskbar button's progress; percent (0 to 100) counts for Normal and Error.
  virtual void SetTaskbarProgress(TaskbarProgress state, int percent) = 0;

  // Waits without limit for the next message of the thread, dispatches it
  // and tells what it was.
  virtual UiEvent WaitEvent() = 0;
};

}  // namespace ferrule
