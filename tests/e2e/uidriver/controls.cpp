#include "controls.h"

#include <commctrl.h>
#include <richedit.h>

#include <cwctype>

#include "text.h"

namespace uidriver {

namespace {

constexpr size_t kCellChars = 4096;

bool IsRichEdit(const std::wstring& cls) {
  std::wstring lower;
  for (wchar_t c : cls) lower += static_cast<wchar_t>(std::towlower(c));
  return lower.rfind(L"richedit", 0) == 0;
}

LONG Style(HWND control) { return GetWindowLongW(control, GWL_STYLE); }

bool IsCheckable(HWND control) {
  if (ClassOf(control) != WC_BUTTONW) return false;
  switch (Style(control) & BS_TYPEMASK) {
    case BS_CHECKBOX: case BS_AUTOCHECKBOX: case BS_3STATE: case BS_AUTO3STATE:
    case BS_RADIOBUTTON: case BS_AUTORADIOBUTTON:
      return true;
    default:
      return false;
  }
}

std::wstring ComboItem(HWND combo, int index) {
  LRESULT length = Send(combo, CB_GETLBTEXTLEN, index, 0);
  if (length == CB_ERR) throw Failure("no item " + std::to_string(index));
  std::wstring text(length + 1, L'\0');
  LRESULT copied = Send(combo, CB_GETLBTEXT, index, reinterpret_cast<LPARAM>(text.data()));
  text.resize(copied == CB_ERR ? 0 : static_cast<size_t>(copied));
  return text;
}

std::wstring TabCaption(const Program& program, HWND tabs, int index) {
  RemoteMemory memory(program.pid, sizeof(TCITEMW) + kCellChars * sizeof(wchar_t));
  TCITEMW item{};
  item.mask = TCIF_TEXT;
  item.pszText = reinterpret_cast<LPWSTR>(memory.At(sizeof(TCITEMW)));
  item.cchTextMax = kCellChars;
  memory.Write(0, &item, sizeof item);
  if (!Send(tabs, TCM_GETITEMW, index, memory.At())) throw Failure("no tab " + std::to_string(index));
  return memory.ReadString(sizeof(TCITEMW), kCellChars);
}

int TabCount(HWND tabs) { return static_cast<int>(Send(tabs, TCM_GETITEMCOUNT, 0, 0)); }

std::wstring JoinLines(const std::vector<std::wstring>& lines) {
  std::wstring out;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i) out += L'\n';
    out += lines[i];
  }
  return out;
}

int StatusFieldCount(HWND bar) {
  LRESULT parts = Send(bar, SB_GETPARTS, 0, 0);
  return parts > 0 ? static_cast<int>(parts) : 1;
}

}  // namespace

std::wstring Kind(HWND control) {
  std::wstring cls = ClassOf(control);
  LONG style = Style(control);
  if (cls == WC_BUTTONW) {
    switch (style & BS_TYPEMASK) {
      case BS_CHECKBOX: case BS_AUTOCHECKBOX: case BS_3STATE: case BS_AUTO3STATE:
        return L"checkbox";
      case BS_RADIOBUTTON: case BS_AUTORADIOBUTTON:
        return L"option";
      case BS_GROUPBOX:
        return L"groupbox";
      default:
        return (style & BS_MULTILINE) ? L"multilinebutton" : L"button";
    }
  }
  if (cls == WC_STATICW) return L"label";
  if (cls == WC_EDITW) {
    if (style & ES_PASSWORD) return L"passwordfield";
    if (style & ES_MULTILINE) return L"editor";
    return (style & ES_READONLY) ? L"readonlyfield" : L"textfield";
  }
  if (IsRichEdit(cls)) return L"editor";
  if (cls == WC_COMBOBOXW) {
    switch (style & 3) {
      case CBS_DROPDOWNLIST: return L"dropdownlist";
      case CBS_DROPDOWN: return L"editablecombo";
      default: return L"combo";
    }
  }
  if (cls == WC_LISTVIEWW) return L"list";
  if (cls == WC_TABCONTROLW) return L"tabpanel";
  if (cls == STATUSCLASSNAMEW) return L"statusbar";
  return cls;
}

std::wstring State(HWND control) {
  std::wstring state = IsWindowEnabled(control) ? L"enabled" : L"disabled";
  state += (Style(control) & WS_VISIBLE) ? L" visible" : L" hidden";
  std::wstring cls = ClassOf(control);
  if (IsCheckable(control))
    state += Send(control, BM_GETCHECK, 0, 0) == BST_CHECKED ? L" checked" : L" unchecked";
  LRESULT selected = 0;
  bool hasSelection = true;
  if (cls == WC_LISTVIEWW)
    selected = Send(control, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED);
  else if (cls == WC_COMBOBOXW)
    selected = Send(control, CB_GETCURSEL, 0, 0);
  else if (cls == WC_TABCONTROLW)
    selected = Send(control, TCM_GETCURSEL, 0, 0);
  else
    hasSelection = false;
  if (hasSelection) state += L" selected=" + std::to_wstring(static_cast<int>(selected));
  return state;
}

RECT Placement(HWND control) {
  RECT rect{};
  GetWindowRect(control, &rect);
  MapWindowPoints(nullptr, GetParent(control), reinterpret_cast<POINT*>(&rect), 2);
  return rect;
}

std::wstring PlacementText(HWND control) {
  RECT r = Placement(control);
  return std::to_wstring(r.left) + L" " + std::to_wstring(r.top) + L" " +
         std::to_wstring(r.right - r.left) + L" " + std::to_wstring(r.bottom - r.top);
}

std::vector<std::vector<std::wstring>> ListRows(const Program& program, HWND list) {
  int rows = static_cast<int>(Send(list, LVM_GETITEMCOUNT, 0, 0));
  HWND header = reinterpret_cast<HWND>(Send(list, LVM_GETHEADER, 0, 0));
  int columns = header ? static_cast<int>(Send(header, HDM_GETITEMCOUNT, 0, 0)) : 1;
  if (columns < 1) columns = 1;
  std::vector<std::vector<std::wstring>> table;
  if (rows <= 0) return table;
  RemoteMemory memory(program.pid, sizeof(LVITEMW) + kCellChars * sizeof(wchar_t));
  for (int row = 0; row < rows; ++row) {
    std::vector<std::wstring> cells;
    for (int column = 0; column < columns; ++column) {
      LVITEMW item{};
      item.iSubItem = column;
      item.cchTextMax = kCellChars;
      item.pszText = reinterpret_cast<LPWSTR>(memory.At(sizeof(LVITEMW)));
      memory.Write(0, &item, sizeof item);
      LRESULT length = Send(list, LVM_GETITEMTEXTW, row, memory.At());
      cells.push_back(memory.ReadString(sizeof(LVITEMW), static_cast<size_t>(length)));
    }
    table.push_back(cells);
  }
  return table;
}

std::wstring Columns(const Program& program, HWND control) {
  if (ClassOf(control) != WC_LISTVIEWW) throw Failure("not a list");
  HWND header = reinterpret_cast<HWND>(Send(control, LVM_GETHEADER, 0, 0));
  int columns = header ? static_cast<int>(Send(header, HDM_GETITEMCOUNT, 0, 0)) : 0;
  std::vector<std::wstring> lines;
  RemoteMemory memory(program.pid, sizeof(LVCOLUMNW) + kCellChars * sizeof(wchar_t));
  for (int column = 0; column < columns; ++column) {
    LVCOLUMNW info{};
    info.mask = LVCF_TEXT | LVCF_WIDTH;
    info.cchTextMax = kCellChars;
    info.pszText = reinterpret_cast<LPWSTR>(memory.At(sizeof(LVCOLUMNW)));
    memory.Write(0, &info, sizeof info);
    if (!Send(control, LVM_GETCOLUMNW, column, memory.At())) continue;
    memory.Read(0, &info, sizeof info);
    lines.push_back(memory.ReadString(sizeof(LVCOLUMNW), kCellChars) + L"\t" +
                    std::to_wstring(info.cx));
  }
  return JoinLines(lines);
}

std::wstring StatusField(const Program& program, HWND bar, int field) {
  if (field < 0 || field >= StatusFieldCount(bar))
    throw Failure("no status field " + std::to_string(field));
  LRESULT info = Send(bar, SB_GETTEXTLENGTHW, field, 0);
  size_t length = LOWORD(info);
  RemoteMemory memory(program.pid, (length + 1) * sizeof(wchar_t));
  Send(bar, SB_GETTEXTW, field, memory.At());
  return memory.ReadString(0, length);
}

std::wstring StatusWidths(const Program& program, HWND bar) {
  if (ClassOf(bar) != STATUSCLASSNAMEW) throw Failure("not a status bar");
  int count = StatusFieldCount(bar);
  RemoteMemory memory(program.pid, count * sizeof(int));
  Send(bar, SB_GETPARTS, count, memory.At());
  std::vector<int> edges(count);
  memory.Read(0, edges.data(), count * sizeof(int));
  RECT client{};
  GetClientRect(bar, &client);
  std::vector<std::wstring> widths;
  int left = 0;
  for (int edge : edges) {
    int right = edge < 0 ? client.right : edge;  // -1: to the end of the bar
    widths.push_back(std::to_wstring(right - left));
    left = right;
  }
  return JoinLines(widths);
}

std::wstring FullText(const Program& program, HWND control) {
  if (!IsRichEdit(ClassOf(control))) return UnixLines(TextOf(control));
  // A rich edit's text in pieces through the program's memory: a log may
  // grow beyond what one marshalled message carries.
  constexpr LONG kChunk = 16384;
  RemoteMemory memory(program.pid, sizeof(TEXTRANGEW) + (kChunk + 1) * sizeof(wchar_t));
  GETTEXTLENGTHEX query{GTL_NUMCHARS | GTL_PRECISE, 1200};
  memory.Write(0, &query, sizeof query);
  LONG total = static_cast<LONG>(Send(control, EM_GETTEXTLENGTHEX, memory.At(), 0));
  std::wstring text;
  for (LONG start = 0; start < total; start += kChunk) {
    TEXTRANGEW range{};
    range.chrg.cpMin = start;
    range.chrg.cpMax = start + kChunk < total ? start + kChunk : total;
    range.lpstrText = reinterpret_cast<LPWSTR>(memory.At(sizeof(TEXTRANGEW)));
    memory.Write(0, &range, sizeof range);
    LRESULT copied = Send(control, EM_GETTEXTRANGE, 0, memory.At());
    if (copied <= 0) break;
    text += memory.ReadString(sizeof(TEXTRANGEW), static_cast<size_t>(copied));
  }
  return UnixLines(text);
}

std::wstring Contents(const Program& program, HWND control) {
  std::wstring cls = ClassOf(control);
  if (cls == WC_LISTVIEWW) {
    std::vector<std::wstring> lines;
    for (const auto& row : ListRows(program, control)) {
      std::wstring line;
      for (size_t i = 0; i < row.size(); ++i) line += (i ? L"\t" : L"") + row[i];
      lines.push_back(line);
    }
    return JoinLines(lines);
  }
  if (cls == WC_TABCONTROLW) {
    int current = static_cast<int>(Send(control, TCM_GETCURSEL, 0, 0));
    return current < 0 ? L"" : TabCaption(program, control, current);
  }
  if (cls == STATUSCLASSNAMEW) {
    std::vector<std::wstring> fields;
    for (int field = 0; field < StatusFieldCount(control); ++field)
      fields.push_back(StatusField(program, control, field));
    return JoinLines(fields);
  }
  return FullText(program, control);
}

std::wstring Items(const Program& program, HWND control) {
  std::wstring cls = ClassOf(control);
  std::vector<std::wstring> items;
  if (cls == WC_COMBOBOXW) {
    int count = static_cast<int>(Send(control, CB_GETCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) items.push_back(ComboItem(control, i));
  } else if (cls == WC_TABCONTROLW) {
    for (int i = 0; i < TabCount(control); ++i) items.push_back(TabCaption(program, control, i));
  } else {
    throw Failure("control has no items");
  }
  return JoinLines(items);
}

namespace {

struct TooltipSearch {
  DWORD pid;
  std::vector<HWND> found;
};

BOOL CALLBACK MatchTooltipWindow(HWND window, LPARAM data) {
  auto* search = reinterpret_cast<TooltipSearch*>(data);
  DWORD pid = 0;
  GetWindowThreadProcessId(window, &pid);
  if (pid == search->pid && ClassOf(window) == TOOLTIPS_CLASSW) search->found.push_back(window);
  return TRUE;
}

}  // namespace

std::wstring Tooltip(const Program& program, HWND control) {
  TooltipSearch search{program.pid, {}};
  EnumWindows(MatchTooltipWindow, reinterpret_cast<LPARAM>(&search));
  constexpr size_t kTextChars = 4096;
  RemoteMemory memory(program.pid, sizeof(TTTOOLINFOW) + kTextChars * sizeof(wchar_t));
  LPWSTR remoteText = reinterpret_cast<LPWSTR>(memory.At(sizeof(TTTOOLINFOW)));
  for (HWND tips : search.found) {
    int count = static_cast<int>(Send(tips, TTM_GETTOOLCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
      TTTOOLINFOW info{};
      info.cbSize = sizeof info;
      memory.Write(0, &info, sizeof info);
      if (!Send(tips, TTM_ENUMTOOLSW, i, memory.At())) continue;
      memory.Read(0, &info, sizeof info);
      bool mine = (info.uFlags & TTF_IDISHWND) ? reinterpret_cast<HWND>(info.uId) == control
                                               : info.hwnd == control;
      if (!mine) continue;
      info.lpszText = remoteText;
      memory.Write(0, &info, sizeof info);
      memory.Write(sizeof(TTTOOLINFOW), L"", sizeof(wchar_t));
      Send(tips, TTM_GETTEXTW, kTextChars, memory.At());
      return memory.ReadString(sizeof(TTTOOLINFOW), kTextChars);
    }
  }
  throw Failure("the control has no tooltip");
}

void Click(HWND control) {
  if (ClassOf(control) == WC_BUTTONW) {
    Post(control, BM_CLICK, 0, 0);
  } else {
    int id = GetDlgCtrlID(control);
    Post(GetParent(control), WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
         reinterpret_cast<LPARAM>(control));
  }
}

void SetText(HWND control, const std::wstring& text, const Settings& settings) {
  HWND field = control;
  // Typing into an editable combo happens in its edit field; the combo
  // passes the change on to its owner.
  if (ClassOf(control) == WC_COMBOBOXW) {
    field = FindWindowExW(control, nullptr, WC_EDITW, nullptr);
    if (!field) throw Failure("a drop-down list takes no typing; use select");
  }
  std::wstring cls = ClassOf(field);
  if (cls != WC_EDITW && !IsRichEdit(cls)) throw Failure("not a text field");
  if (Style(field) & ES_READONLY) throw Failure("the field is read-only");
  // Typed, character by character over the selected old text, so the owner
  // hears of every change as it would from the keyboard (a WM_SETTEXT is
  // not passed on by every combo).
  Send(field, EM_SETSEL, 0, -1);
  if (text.empty()) Post(field, WM_CHAR, VK_BACK, 1);
  for (wchar_t c : text) Post(field, WM_CHAR, c, 1);
  Deadline deadline(settings.timeoutMs);
  for (;;) {
    auto length = TrySend(field, WM_GETTEXTLENGTH, 0, 0, deadline.Left());
    if (length && static_cast<size_t>(*length) == text.size() && TextOf(field) == text) return;
    if (deadline.Passed()) throw Timeout("the field did not take the text");
    Pause();
  }
}

void Select(const Program& program, HWND control, const std::wstring& text, bool byIndex) {
  std::wstring cls = ClassOf(control);
  int wanted = byIndex ? std::stoi(text) : -1;
  if (cls == WC_COMBOBOXW) {
    int count = static_cast<int>(Send(control, CB_GETCOUNT, 0, 0));
    for (int i = 0; i < count && wanted < 0; ++i)
      if (ComboItem(control, i) == text) wanted = i;
    if (wanted < 0 || wanted >= count) throw Failure("no such item: " + Utf8(text));
    Send(control, CB_SETCURSEL, wanted, 0);
    Post(GetParent(control), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(control), CBN_SELCHANGE),
         reinterpret_cast<LPARAM>(control));
    return;
  }
  if (cls == WC_LISTVIEWW) {
    auto rows = ListRows(program, control);
    for (size_t i = 0; i < rows.size() && wanted < 0; ++i)
      if (!rows[i].empty() && rows[i][0] == text) wanted = static_cast<int>(i);
    if (wanted < 0 || wanted >= static_cast<int>(rows.size()))
      throw Failure("no such row: " + Utf8(text));
    RemoteMemory memory(program.pid, sizeof(LVITEMW));
    LVITEMW item{};
    item.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    memory.Write(0, &item, sizeof item);
    Send(control, LVM_SETITEMSTATE, static_cast<WPARAM>(-1), memory.At());
    item.state = LVIS_SELECTED | LVIS_FOCUSED;
    memory.Write(0, &item, sizeof item);
    Send(control, LVM_SETITEMSTATE, wanted, memory.At());
    Send(control, LVM_ENSUREVISIBLE, wanted, FALSE);
    return;
  }
  if (cls == WC_TABCONTROLW) throw Failure("use tab N for the tab panel");
  throw Failure("control has nothing to select");
}

void SelectTab(const Program& program, int n, const Settings& settings) {
  HWND tabs = RequireControl(program, 0);
  if (n < 0 || n >= TabCount(tabs)) throw Failure("no tab " + std::to_string(n));
  if (!IsWindowEnabled(tabs)) throw Failure("the tab panel is disabled");
  // A click on the tab itself, so that the owner hears of the change exactly
  // as when a user clicks it.
  RemoteMemory memory(program.pid, sizeof(RECT));
  if (!Send(tabs, TCM_GETITEMRECT, n, memory.At())) throw Failure("tab not shown");
  RECT rect{};
  memory.Read(0, &rect, sizeof rect);
  LPARAM point = MAKELPARAM((rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2);
  Post(tabs, WM_LBUTTONDOWN, MK_LBUTTON, point);
  Post(tabs, WM_LBUTTONUP, 0, point);
  Deadline deadline(settings.timeoutMs);
  for (;;) {
    auto current = TrySend(tabs, TCM_GETCURSEL, 0, 0, deadline.Left());
    HWND page = FindPage(program, n);
    if (current && *current == n && (!page || IsWindowVisible(page))) return;
    if (deadline.Passed()) throw Timeout("tab " + std::to_string(n) + " did not come up");
    Pause();
  }
}

}  // namespace uidriver
