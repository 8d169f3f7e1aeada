// The window's controls by number: state, text, items, rows, the log and
// the status bar. Our own changes raise no events (Quiet).
#include "platform/win32/window.h"

#include <commctrl.h>

#include <algorithm>

#include "platform/win32/combo_box.h"
#include "platform/win32/list_view.h"
#include "platform/win32/text.h"

namespace ferrule::win32 {

namespace {

std::wstring WindowText(HWND hwnd) {
  int n = GetWindowTextLengthW(hwnd);
  if (n <= 0) return {};
  std::wstring text(static_cast<size_t>(n) + 1, L'\0');
  int got = GetWindowTextW(hwnd, text.data(), n + 1);
  text.resize(static_cast<size_t>(std::max(got, 0)));
  return text;
}

}  // namespace

// ------------------------------------------------------------ lookups

const Win32Ui::ControlInfo* Win32Ui::Find(int id) const {
  auto it = controls_.find(id);
  return it == controls_.end() ? nullptr : &it->second;
}

HWND Win32Ui::Hwnd(int id) const {
  const ControlInfo* info = Find(id);
  return info ? info->hwnd : nullptr;
}

HWND Win32Ui::Combo(int id) const {
  const ControlInfo* info = Find(id);
  if (!info || (info->kind != ControlKind::EditableCombo && info->kind != ControlKind::DropDownList)) {
    return nullptr;
  }
  return info->hwnd;
}

HWND Win32Ui::ListView(int id) const {
  const ControlInfo* info = Find(id);
  return info && info->kind == ControlKind::List ? info->hwnd : nullptr;
}

// The layout's log, or else its first editor.
HWND Win32Ui::FindLogControl() const {
  const ControlInfo* info = Find(logId_);
  if (info && info->kind == ControlKind::Editor) return info->hwnd;
  for (const auto& [id, c] : controls_) {
    if (c.kind == ControlKind::Editor) return c.hwnd;
  }
  return nullptr;
}

// ------------------------------------------------------------ any control

bool Win32Ui::Exists(int id) { return Find(id) != nullptr; }

void Win32Ui::Enable(int id, bool enabled) {
  if (HWND hwnd = Hwnd(id)) {
    Quiet quiet(*this);
    EnableWindow(hwnd, enabled ? TRUE : FALSE);
  }
}

bool Win32Ui::IsEnabled(int id) {
  HWND hwnd = Hwnd(id);
  return hwnd && IsWindowEnabled(hwnd);
}

std::string Win32Ui::GetText(int id) {
  const ControlInfo* info = Find(id);
  if (!info) return {};
  if (id == logId_) ShowPendingLog();
  switch (info->kind) {
    case ControlKind::DropDownList:
      return combo_box::ItemText(info->hwnd, combo_box::Selected(info->hwnd));
    case ControlKind::List:
      return {};
    case ControlKind::TabPanel: {
      wchar_t text[256] = {};
      TCITEMW ti{};
      ti.mask = TCIF_TEXT;
      ti.pszText = text;
      ti.cchTextMax = 255;
      int current = static_cast<int>(SendMessageW(info->hwnd, TCM_GETCURSEL, 0, 0));
      if (current < 0 || !SendMessageW(info->hwnd, TCM_GETITEMW, current, reinterpret_cast<LPARAM>(&ti))) return {};
      return Utf8(text);
    }
    default:
      return Utf8(WindowText(info->hwnd));
  }
}

void Win32Ui::SetText(int id, const std::string& text) {
  const ControlInfo* info = Find(id);
  if (!info || info->kind == ControlKind::List || info->kind == ControlKind::TabPanel) return;
  Quiet quiet(*this);
  if (info->kind == ControlKind::DropDownList) {
    combo_box::SelectText(info->hwnd, text);
    return;
  }
  SetWindowTextW(info->hwnd, Wide(text).c_str());
}

void Win32Ui::SetTooltip(int id, const std::string& text) {
  const ControlInfo* info = Find(id);
  if (!info || !tooltip_) return;
  std::wstring wtext = Wide(text);
  // The edit field of a combo box gets the mouse, not the combo itself.
  std::vector<HWND> targets{info->hwnd};
  if (info->kind == ControlKind::EditableCombo) {
    if (HWND edit = GetWindow(info->hwnd, GW_CHILD)) targets.push_back(edit);
  }
  bool known = tooltips_.count(id) > 0;
  for (HWND target : targets) {
    TTTOOLINFOW ti{};
    ti.cbSize = TTTOOLINFOW_V2_SIZE;
    ti.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    ti.hwnd = GetParent(target);
    ti.uId = reinterpret_cast<UINT_PTR>(target);
    ti.lpszText = wtext.data();
    SendMessageW(tooltip_, known ? TTM_UPDATETIPTEXTW : TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&ti));
  }
  tooltips_.insert(id);
}

bool Win32Ui::IsChecked(int id) {
  HWND hwnd = Hwnd(id);
  return hwnd && SendMessageW(hwnd, BM_GETCHECK, 0, 0) == BST_CHECKED;
}

void Win32Ui::SetChecked(int id, bool checked) {
  const ControlInfo* info = Find(id);
  if (!info) return;
  Quiet quiet(*this);
  SendMessageW(info->hwnd, BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
  // BM_SETCHECK knows nothing of groups; a chosen option clears its siblings
  // as a click would.
  if (checked && info->kind == ControlKind::Option) {
    for (const auto& [otherId, other] : controls_) {
      if (otherId != id && other.kind == ControlKind::Option && other.group == info->group) {
        SendMessageW(other.hwnd, BM_SETCHECK, BST_UNCHECKED, 0);
      }
    }
  }
}

int Win32Ui::CurrentTab() {
  if (!tab_) return -1;
  return static_cast<int>(SendMessageW(tab_, TCM_GETCURSEL, 0, 0));
}

// ------------------------------------------------------------ combo boxes

void Win32Ui::ClearItems(int id) {
  if (HWND combo = Combo(id)) {
    Quiet quiet(*this);
    combo_box::Clear(combo, Find(id)->kind == ControlKind::EditableCombo);
  }
}

void Win32Ui::AddItem(int id, const std::string& text) {
  if (HWND combo = Combo(id)) {
    Quiet quiet(*this);
    combo_box::Add(combo, text);
  }
}

void Win32Ui::InsertItem(int id, int position, const std::string& text) {
  if (HWND combo = Combo(id)) {
    Quiet quiet(*this);
    combo_box::Insert(combo, position, text);
  }
}

void Win32Ui::RemoveItem(int id, int position) {
  if (HWND combo = Combo(id)) {
    Quiet quiet(*this);
    combo_box::Remove(combo, position);
  }
}

int Win32Ui::ItemCount(int id) {
  HWND combo = Combo(id);
  return combo ? combo_box::Count(combo) : 0;
}

std::string Win32Ui::ItemText(int id, int position) {
  HWND combo = Combo(id);
  return combo ? combo_box::ItemText(combo, position) : std::string();
}

void Win32Ui::SetItemText(int id, int position, const std::string& text) {
  if (HWND combo = Combo(id)) {
    Quiet quiet(*this);
    combo_box::SetItemText(combo, position, text);
  }
}

int Win32Ui::SelectedItem(int id) {
  HWND combo = Combo(id);
  return combo ? combo_box::Selected(combo) : -1;
}

void Win32Ui::SelectItem(int id, int position) {
  if (HWND combo = Combo(id)) {
    Quiet quiet(*this);
    combo_box::Select(combo, position);
  }
}

// ------------------------------------------------------------ lists

void Win32Ui::ClearRows(int id) {
  if (HWND list = ListView(id)) {
    Quiet quiet(*this);
    list_view::Clear(list);
  }
}

void Win32Ui::InsertRow(int id, int position, const std::vector<std::string>& cells, std::uint32_t backgroundRgb) {
  if (HWND list = ListView(id)) {
    Quiet quiet(*this);
    list_view::InsertRow(list, position, cells, backgroundRgb);
  }
}

int Win32Ui::RowCount(int id) {
  HWND list = ListView(id);
  return list ? list_view::RowCount(list) : 0;
}

std::string Win32Ui::RowCell(int id, int row, int column) {
  HWND list = ListView(id);
  return list ? list_view::Cell(list, row, column) : std::string();
}

int Win32Ui::SelectedRow(int id) {
  HWND list = ListView(id);
  return list ? list_view::SelectedRow(list) : -1;
}

void Win32Ui::SelectRow(int id, int row) {
  if (HWND list = ListView(id)) {
    Quiet quiet(*this);
    list_view::SelectRow(list, row);
  }
}

// ------------------------------------------------------------ log and status

void Win32Ui::AppendLog(const std::string& text, LogTone tone) { log_.Append(text, tone); }

void Win32Ui::ShowPendingLog() {
  if (!log_.HasPending()) return;
  Quiet quiet(*this);
  log_.ShowPending();
}

void Win32Ui::SetStatus(int field, const std::string& text) {
  if (!status_) return;
  std::wstring wtext = Wide(text);
  SendMessageW(status_, SB_SETTEXTW, static_cast<WPARAM>(field), reinterpret_cast<LPARAM>(wtext.c_str()));
}

std::string Win32Ui::Status(int field) {
  if (!status_) return {};
  LRESULT info = SendMessageW(status_, SB_GETTEXTLENGTHW, static_cast<WPARAM>(field), 0);
  std::wstring text(static_cast<size_t>(LOWORD(info)) + 1, L'\0');
  LRESULT got = SendMessageW(status_, SB_GETTEXTW, static_cast<WPARAM>(field), reinterpret_cast<LPARAM>(text.data()));
  text.resize(std::min<size_t>(LOWORD(got), text.size() - 1));
  return Utf8(text);
}

void Win32Ui::SetTaskbarProgress(TaskbarProgress state, int percent) {
  if (!main_ || !ComReady()) return;
  taskbar_.Show(main_, state, percent);
}

}  // namespace ferrule::win32

