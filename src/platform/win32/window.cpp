#include "platform/win32/window.h"

#include <commctrl.h>
#include <richedit.h>

#include <algorithm>
#include <climits>

#include "platform/win32/platform_win32.h"
#include "platform/win32/text.h"

namespace ferrule::win32 {

const wchar_t kMainWindowClass[] = L"FerruleWindow";
const wchar_t kPageWindowClass[] = L"FerrulePage";

namespace {

// A combo box's window height is the height of its dropped-down list; the
// closed field takes the height of its font whatever we ask.
constexpr int kDropListHeight = 200;

HINSTANCE Instance() { return GetModuleHandleW(nullptr); }

std::wstring WindowText(HWND hwnd) {
  int n = GetWindowTextLengthW(hwnd);
  if (n <= 0) return {};
  std::wstring text(static_cast<size_t>(n) + 1, L'\0');
  int got = GetWindowTextW(hwnd, text.data(), n + 1);
  text.resize(static_cast<size_t>(std::max(got, 0)));
  return text;
}

COLORREF ToColorRef(std::uint32_t rgb) {
  return RGB((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
}

// The layout is in fixed pixels and the program declares itself DPI aware,
// so its text keeps fixed pixels too: the usual dialog face at the size it has
// at 96 DPI, whatever the screen. Scaled text would not fit the controls.
HFONT CreateLayoutFont() {
  LOGFONTW face{};
  if (!GetObjectW(GetStockObject(DEFAULT_GUI_FONT), sizeof(face), &face)) return nullptr;
  face.lfHeight = -11;  // 8 points at 96 DPI
  face.lfWidth = 0;
  return CreateFontIndirectW(&face);
}

bool IsButtonKind(ControlKind kind) {
  return kind == ControlKind::Button || kind == ControlKind::MultiLineButton ||
         kind == ControlKind::CheckBox || kind == ControlKind::Option;
}

bool IsEditKind(ControlKind kind) {
  return kind == ControlKind::TextField || kind == ControlKind::ReadOnlyField ||
         kind == ControlKind::PasswordField;
}

// Whether a WM_COMMAND notification code is a user event for this kind of
// control. Codes overlap between classes (a radio button's BN_DOUBLECLICKED
// is CBN_EDITCHANGE's number), so the kind decides.
bool IsUserEvent(ControlKind kind, int code) {
  if (IsButtonKind(kind)) return code == BN_CLICKED;
  if (IsEditKind(kind)) return code == EN_CHANGE;
  if (kind == ControlKind::EditableCombo) return code == CBN_SELCHANGE || code == CBN_EDITCHANGE;
  if (kind == ControlKind::DropDownList) return code == CBN_SELCHANGE;
  return false;
}

}  // namespace

Win32Ui::~Win32Ui() {
  if (main_) {
    Quiet quiet(*this);
    DestroyWindow(main_);
  }
  if (font_) DeleteObject(font_);
  if (comReady_) CoUninitialize();
}

// ------------------------------------------------------------ creation

bool Win32Ui::RegisterClasses() {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof(wc);
  wc.lpfnWndProc = MainProc;
  wc.hInstance = Instance();
  wc.hIcon = LoadIconW(Instance(), MAKEINTRESOURCEW(1));
  if (!wc.hIcon) wc.hIcon = LoadIconW(nullptr, IDI_APPLICATION);
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  wc.lpszClassName = kMainWindowClass;
  if (!RegisterClassExW(&wc) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) return false;

  wc.lpfnWndProc = PageProc;
  wc.hIcon = nullptr;
  wc.lpszClassName = kPageWindowClass;
  if (!RegisterClassExW(&wc) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) return false;
  return true;
}

bool Win32Ui::Create(const WindowSpec& layout) {
  logId_ = layout.logId;
  quitId_ = layout.quitId;
  if (main_ || !RegisterClasses()) return false;
  Quiet quiet(*this);
  font_ = CreateLayoutFont();

  // Title bar only: no system menu, so no close box; Quit is the way out.
  const DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_CLIPCHILDREN;
  RECT frame{0, 0, layout.clientWidth, layout.clientHeight};
  AdjustWindowRectEx(&frame, style, FALSE, 0);
  int width = frame.right - frame.left;
  int height = frame.bottom - frame.top;
  int x = std::max(0, (GetSystemMetrics(SM_CXSCREEN) - width) / 2);
  int y = std::max(0, (GetSystemMetrics(SM_CYSCREEN) - height) / 2);
  main_ = CreateWindowExW(0, kMainWindowClass, Wide(layout.title).c_str(), style, x, y, width, height, nullptr,
                          nullptr, Instance(), this);
  if (!main_) return false;

  status_ = CreateWindowExW(0, STATUSCLASSNAMEW, nullptr, WS_CHILD | WS_VISIBLE, 0, 0, 0, 0, main_,
                            reinterpret_cast<HMENU>(static_cast<INT_PTR>(layout.statusBarId)), Instance(), nullptr);
  int statusHeight = 0;
  if (status_) {
    SendMessageW(status_, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
    SendMessageW(status_, WM_SIZE, 0, 0);
    std::vector<int> edges;
    int right = 0;
    for (int w : layout.statusWidths) edges.push_back(right += w);
    if (!edges.empty()) SendMessageW(status_, SB_SETPARTS, edges.size(), reinterpret_cast<LPARAM>(edges.data()));
    SetStatus(0, layout.initialStatus);
    RECT r;
    GetWindowRect(status_, &r);
    statusHeight = r.bottom - r.top;
  }

  tooltip_ = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX,
                             CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, main_, nullptr, Instance(),
                             nullptr);
  if (tooltip_) SendMessageW(tooltip_, TTM_SETMAXTIPWIDTH, 0, 500);  // long tips wrap

  int group = 0;
  const ControlSpec* previous = nullptr;
  for (const ControlSpec& c : layout.controls) {
    HWND parent = main_;
    if (c.page != Page::Window) {
      size_t index = static_cast<size_t>(c.page);
      if (index < pages_.size()) parent = pages_[index];
    }
    // Consecutive options on one parent exclude each other.
    bool continuesGroup = c.kind == ControlKind::Option && previous && previous->kind == ControlKind::Option &&
                          previous->page == c.page;
    if (c.kind == ControlKind::Option && !continuesGroup) ++group;
    previous = &c;

    int top = c.aboveStatusBar ? c.y - statusHeight : c.y;
    HWND hwnd = CreateControl(c, parent, top, !continuesGroup);
    if (!hwnd) continue;
    controls_[c.id] = ControlInfo{hwnd, c.kind, c.kind == ControlKind::Option ? group : 0};

    if (c.kind == ControlKind::TabPanel) {
      tab_ = hwnd;
      CreateTabPages(hwnd, c);
    }
    if (c.kind == ControlKind::EditableCombo || c.kind == ControlKind::DropDownList) {
      for (const std::string& item : c.items) AddItem(c.id, item);
      if (c.selected >= 0) SelectItem(c.id, c.selected);
    }
    if (c.checked) SetChecked(c.id, true);
    if (!c.tooltip.empty()) SetTooltip(c.id, c.tooltip);
    if (!c.enabled) EnableWindow(hwnd, FALSE);
  }
  if (!pages_.empty()) {
    if (tab_) SendMessageW(tab_, TCM_SETCURSEL, 0, 0);
    ShowPage(0);
  }
  ShowWindow(main_, SW_SHOW);
  UpdateWindow(main_);
  return true;
}

HWND Win32Ui::CreateControl(const ControlSpec& c, HWND parent, int y, bool startsGroup) {
  const wchar_t* cls = L"STATIC";
  DWORD style = WS_CHILD | WS_VISIBLE | (startsGroup ? WS_GROUP : 0);
  DWORD exStyle = 0;
  int height = c.height;
  bool captionIsText = true;
  switch (c.kind) {
    case ControlKind::Button:
      cls = L"BUTTON";
      style |= BS_PUSHBUTTON | WS_TABSTOP;
      break;
    case ControlKind::MultiLineButton:
      cls = L"BUTTON";
      style |= BS_PUSHBUTTON | BS_MULTILINE | WS_TABSTOP;
      break;
    case ControlKind::Label:
      cls = L"STATIC";
      style |= SS_LEFT;
      break;
    case ControlKind::TextField:
    case ControlKind::ReadOnlyField:
    case ControlKind::PasswordField:
      cls = L"EDIT";
      style |= ES_LEFT | ES_AUTOHSCROLL | WS_TABSTOP;
      if (c.kind == ControlKind::ReadOnlyField) style |= ES_READONLY;
      if (c.kind == ControlKind::PasswordField) style |= ES_PASSWORD;
      exStyle |= WS_EX_CLIENTEDGE;
      break;
    case ControlKind::EditableCombo:
      cls = WC_COMBOBOXW;
      style |= CBS_DROPDOWN | CBS_AUTOHSCROLL | WS_VSCROLL | WS_TABSTOP;
      height += kDropListHeight;
      break;
    case ControlKind::DropDownList:
      cls = WC_COMBOBOXW;
      style |= CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP;
      height += kDropListHeight;
      captionIsText = false;
      break;
    case ControlKind::CheckBox:
      cls = L"BUTTON";
      style |= BS_AUTOCHECKBOX | WS_TABSTOP;
      break;
    case ControlKind::Option:
      cls = L"BUTTON";
      style |= BS_AUTORADIOBUTTON | (startsGroup ? WS_TABSTOP : 0);
      break;
    case ControlKind::List:
      cls = WC_LISTVIEWW;
      style |= LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS | WS_TABSTOP;
      exStyle |= WS_EX_CLIENTEDGE;
      captionIsText = false;
      break;
    case ControlKind::Editor:
      cls = MSFTEDIT_CLASS;
      style |= ES_MULTILINE | ES_AUTOVSCROLL | ES_AUTOHSCROLL | ES_NOHIDESEL | WS_VSCROLL | WS_HSCROLL |
               WS_TABSTOP;
      exStyle |= WS_EX_CLIENTEDGE;
      captionIsText = false;  // set after the plain-text mode
      break;
    case ControlKind::TabPanel:
      cls = WC_TABCONTROLW;
      style |= WS_CLIPSIBLINGS | WS_TABSTOP;
      captionIsText = false;
      break;
  }
  std::wstring caption = captionIsText ? Wide(c.caption) : std::wstring();
  auto menu = reinterpret_cast<HMENU>(static_cast<INT_PTR>(c.id));
  HWND hwnd = CreateWindowExW(exStyle, cls, caption.c_str(), style, c.x, y, c.width, height, parent, menu,
                              Instance(), nullptr);
  if (!hwnd && c.kind == ControlKind::Editor) {
    hwnd = CreateWindowExW(exStyle, RICHEDIT_CLASSW, L"", style, c.x, y, c.width, height, parent, menu,
                           Instance(), nullptr);
  }
  if (!hwnd) return nullptr;
  SendMessageW(hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);

  if (c.kind == ControlKind::Editor) {
    // Rich text, so that a result line can carry its own colour; what is
    // inserted stays plain text (EM_REPLACESEL reads no RTF).
    SendMessageW(hwnd, EM_SETTEXTMODE, TM_RICHTEXT, 0);
    // The log is never trimmed, so it must not stop at the default 64K.
    SendMessageW(hwnd, EM_EXLIMITTEXT, 0, static_cast<LPARAM>(INT_MAX));
    if (!c.caption.empty()) SetWindowTextW(hwnd, Wide(c.caption).c_str());
  }
  if (c.kind == ControlKind::List) {
    SendMessageW(hwnd, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_FULLROWSELECT, LVS_EX_FULLROWSELECT);
    int index = 0;
    for (const ListColumn& column : c.columns) {
      std::wstring text = Wide(column.caption);
      LVCOLUMNW lvc{};
      lvc.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_SUBITEM;
      lvc.pszText = text.data();
      lvc.cx = column.width;
      lvc.iSubItem = index;
      SendMessageW(hwnd, LVM_INSERTCOLUMNW, index++, reinterpret_cast<LPARAM>(&lvc));
    }
  }
  return hwnd;
}

void Win32Ui::CreateTabPages(HWND tab, const ControlSpec& c) {
  int index = 0;
  for (const std::string& item : c.items) {
    std::wstring text = Wide(item);
    TCITEMW ti{};
    ti.mask = TCIF_TEXT;
    ti.pszText = text.data();
    SendMessageW(tab, TCM_INSERTITEMW, index++, reinterpret_cast<LPARAM>(&ti));
  }
  // Each page covers the tab's display area; controls on a page count their
  // positions from its corner.
  RECT area;
  GetClientRect(tab, &area);
  SendMessageW(tab, TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&area));
  MapWindowPoints(tab, main_, reinterpret_cast<POINT*>(&area), 2);
  for (size_t i = 0; i < c.items.size(); ++i) {
    HWND page = CreateWindowExW(WS_EX_CONTROLPARENT, kPageWindowClass, L"",
                                WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, area.left, area.top,
                                area.right - area.left, area.bottom - area.top, main_,
                                reinterpret_cast<HMENU>(static_cast<INT_PTR>(kFirstPageId + i)), Instance(), this);
    if (!page) continue;
    // Above the tab control, which clips itself so as not to paint over it.
    SetWindowPos(page, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    pages_.push_back(page);
  }
}

void Win32Ui::ShowPage(int index) {
  for (size_t i = 0; i < pages_.size(); ++i) {
    ShowWindow(pages_[i], static_cast<int>(i) == index ? SW_SHOW : SW_HIDE);
  }
  shownPage_ = index;
}

// A tab switched by a message that raised no TCN_SELCHANGE (TCM_SETCURSEL
// from outside) still shows its page and counts as a change of tab.
void Win32Ui::SyncPageWithTab() {
  if (!tab_) return;
  int current = static_cast<int>(SendMessageW(tab_, TCM_GETCURSEL, 0, 0));
  if (current < 0 || current == shownPage_) return;
  ShowPage(current);
  RecordControl(0, tab_);
}

// ------------------------------------------------------------ messages

LRESULT CALLBACK Win32Ui::MainProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_NCCREATE) {
    auto* cs = reinterpret_cast<CREATESTRUCTW*>(lp);
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(cs->lpCreateParams));
  }
  auto* ui = reinterpret_cast<Win32Ui*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (!ui) return DefWindowProcW(hwnd, msg, wp, lp);
  switch (msg) {
    case WM_COMMAND:
      if (ui->OnCommand(wp, lp)) return 0;
      break;
    case WM_NOTIFY: {
      LRESULT result = 0;
      if (ui->OnNotify(reinterpret_cast<NMHDR*>(lp), result)) return result;
      break;
    }
    case WM_ACTIVATE:
    case WM_MOVE:
    case WM_SIZE:
    case WM_ERASEBKGND:
      ui->Record(UiEvent::WindowNotification, 0);
      break;
    case WM_CLOSE:
      return 0;  // only Quit ends the program: it runs the exit steps
    default:
      break;
  }
  return DefWindowProcW(hwnd, msg, wp, lp);
}

LRESULT CALLBACK Win32Ui::PageProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_NCCREATE) {
    auto* cs = reinterpret_cast<CREATESTRUCTW*>(lp);
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(cs->lpCreateParams));
  }
  auto* ui = reinterpret_cast<Win32Ui*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (ui) {
    if (msg == WM_COMMAND && ui->OnCommand(wp, lp)) return 0;
    if (msg == WM_NOTIFY) {
      LRESULT result = 0;
      if (ui->OnNotify(reinterpret_cast<NMHDR*>(lp), result)) return result;
    }
  }
  return DefWindowProcW(hwnd, msg, wp, lp);
}

bool Win32Ui::OnCommand(WPARAM wp, LPARAM lp) {
  int id = LOWORD(wp);
  int code = HIWORD(wp);
  auto from = reinterpret_cast<HWND>(lp);
  const ControlInfo* info = Find(id);
  if (!info) return false;
  if (from) {
    if (from != info->hwnd || !IsUserEvent(info->kind, code)) return false;
  } else if (code != 0 || !IsButtonKind(info->kind)) {
    return false;  // a bare WM_COMMAND counts only as a button click
  }
  RecordControl(id, info->hwnd);
  return true;
}

bool Win32Ui::OnNotify(NMHDR* hdr, LRESULT& result) {
  if (!hdr) return false;
  if (tab_ && hdr->hwndFrom == tab_) {
    if (hdr->code != static_cast<UINT>(TCN_SELCHANGE)) return false;
    ShowPage(static_cast<int>(SendMessageW(tab_, TCM_GETCURSEL, 0, 0)));
    RecordControl(0, tab_);
    result = 0;
    return true;
  }
  const ControlInfo* info = Find(static_cast<int>(hdr->idFrom));
  if (!info || info->hwnd != hdr->hwndFrom || info->kind != ControlKind::List) return false;
  if (hdr->code == static_cast<UINT>(LVN_ITEMCHANGED)) {
    auto* change = reinterpret_cast<NMLISTVIEW*>(hdr);
    if ((change->uChanged & LVIF_STATE) && ((change->uOldState ^ change->uNewState) & LVIS_SELECTED)) {
      RecordControl(static_cast<int>(hdr->idFrom), info->hwnd);
    }
    result = 0;
    return true;
  }
  if (hdr->code == static_cast<UINT>(NM_CUSTOMDRAW)) {
    auto* draw = reinterpret_cast<NMLVCUSTOMDRAW*>(hdr);
    if (draw->nmcd.dwDrawStage == CDDS_PREPAINT) {
      result = CDRF_NOTIFYITEMDRAW;
      return true;
    }
    if (draw->nmcd.dwDrawStage == CDDS_ITEMPREPAINT) {
      auto rgb = static_cast<std::uint32_t>(draw->nmcd.lItemlParam);
      if (rgb != kDefaultRowColour) draw->clrTextBk = ToColorRef(rgb);
      result = CDRF_DODEFAULT;
      return true;
    }
  }
  return false;
}

void Win32Ui::RecordControl(int id, HWND from) {
  // A disabled control raises nothing, even when a click reaches it posted.
  if (quiet_ > 0 || !IsWindowEnabled(from)) return;
  Record(UiEvent::Control, id);
}

void Win32Ui::Record(UiEvent::Kind kind, int id) {
  if (quiet_ > 0) return;
  events_.push_back(UiEvent{kind, id});
  // Raised by a message sent from another thread or process while
  // GetMessage waited: GetMessage returns only for a posted one.
  if (!pumping_ && main_) PostMessageW(main_, WM_NULL, 0, 0);
}

UiEvent Win32Ui::WaitEvent() {
  ShowPendingLog();
  if (events_.empty() && !quitSeen_) {
    MSG msg;
    BOOL got = GetMessageW(&msg, nullptr, 0, 0);
    if (got == 0 || got == -1) {
      quitSeen_ = true;
    } else {
      TranslateMessage(&msg);
      pumping_ = true;
      DispatchMessageW(&msg);
      SyncPageWithTab();
      pumping_ = false;
      if (events_.empty()) return UiEvent{};
    }
  }
  if (!events_.empty()) {
    UiEvent event = events_.front();
    events_.pop_front();
    return event;
  }
  // The program's exit steps run on Quit; a WM_QUIT asks for the same.
  return UiEvent{UiEvent::Control, quitId_};
}

WaitResult Win32Ui::WaitForProcessOrInput(Process& process, int timeoutMs) {
  ShowPendingLog();
  auto* ours = dynamic_cast<Win32Process*>(&process);
  if (!ours) {
    if (process.HasEnded()) return WaitResult::Ended;
    ::Sleep(static_cast<DWORD>(std::max(timeoutMs, 0)));
    return process.HasEnded() ? WaitResult::Ended : WaitResult::Timeout;
  }
  HANDLE handle = ours->Handle();
  DWORD timeout = timeoutMs < 0 ? INFINITE : static_cast<DWORD>(timeoutMs);
  // MWMO_INPUTAVAILABLE: input already seen by an earlier peek still counts.
  DWORD r = MsgWaitForMultipleObjectsEx(1, &handle, timeout, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
  if (r == WAIT_OBJECT_0) return WaitResult::Ended;
  if (r == WAIT_OBJECT_0 + 1) return WaitResult::Input;
  return WaitResult::Timeout;
}

void Win32Ui::DrainMessagesDroppingEvents() {
  ShowPendingLog();
  pumping_ = true;
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) {
      quitSeen_ = true;  // kept for WaitEvent: the exit must still run
      continue;
    }
    if (msg.message == WM_KEYDOWN && msg.wParam == VK_ESCAPE) ++endRequests_;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  SyncPageWithTab();
  pumping_ = false;
  for (const UiEvent& event : events_)
    if (event.kind == UiEvent::Control && event.id == quitId_) ++endRequests_;
  events_.clear();
}

void Win32Ui::VisitKeepingInput() {
  ShowPendingLog();
  pumping_ = true;
  const std::size_t before = events_.size();
  MSG msg;
  auto dispatch = [&] {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  };
  // What keeps the window answering and drawn: sent messages, paints, timers.
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE | PM_QS_SENDMESSAGE | PM_QS_PAINT)) dispatch();
  while (PeekMessageW(&msg, nullptr, WM_TIMER, WM_TIMER, PM_REMOVE)) dispatch();
  // The end button's own messages: its click, by the mouse or posted.
  if (HWND quit = Hwnd(quitId_))
    while (PeekMessageW(&msg, quit, 0, 0, PM_REMOVE)) dispatch();
  if (PeekMessageW(&msg, nullptr, WM_KEYDOWN, WM_KEYDOWN, PM_NOREMOVE) && msg.wParam == VK_ESCAPE &&
      PeekMessageW(&msg, nullptr, WM_KEYDOWN, WM_KEYDOWN, PM_REMOVE))
    ++endRequests_;
  pumping_ = false;
  // Only the end button's click is taken; what else the dispatch raised waits.
  for (std::size_t i = before; i < events_.size();)
    if (events_[i].kind == UiEvent::Control && events_[i].id == quitId_) {
      ++endRequests_;
      events_.erase(events_.begin() + static_cast<long>(i));
    } else {
      ++i;
    }
}

bool Win32Ui::TakeEndRequest() {
  if (endRequests_ == 0) return false;
  --endRequests_;
  return true;
}

// ------------------------------------------------------------ controls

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

HWND Win32Ui::LogControl() const {
  const ControlInfo* info = Find(logId_);
  if (info && info->kind == ControlKind::Editor) return info->hwnd;
  for (const auto& [id, c] : controls_) {
    if (c.kind == ControlKind::Editor) return c.hwnd;
  }
  return nullptr;
}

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
      return ItemText(id, SelectedItem(id));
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
  std::wstring wtext = Wide(text);
  if (info->kind == ControlKind::DropDownList) {
    LRESULT found = SendMessageW(info->hwnd, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                 reinterpret_cast<LPARAM>(wtext.c_str()));
    SendMessageW(info->hwnd, CB_SETCURSEL, found == CB_ERR ? static_cast<WPARAM>(-1) : found, 0);
    return;
  }
  SetWindowTextW(info->hwnd, wtext.c_str());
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

// ------------------------------------------------------------ combo boxes

void Win32Ui::ClearItems(int id) {
  HWND combo = Combo(id);
  if (!combo) return;
  Quiet quiet(*this);
  // CB_RESETCONTENT also empties the edit field; the text is not an item.
  bool editable = Find(id)->kind == ControlKind::EditableCombo;
  std::wstring text = editable ? WindowText(combo) : std::wstring();
  SendMessageW(combo, CB_RESETCONTENT, 0, 0);
  if (editable) SetWindowTextW(combo, text.c_str());
}

void Win32Ui::AddItem(int id, const std::string& text) {
  if (HWND combo = Combo(id)) {
    Quiet quiet(*this);
    std::wstring wtext = Wide(text);
    SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(wtext.c_str()));
  }
}

void Win32Ui::InsertItem(int id, int position, const std::string& text) {
  if (HWND combo = Combo(id)) {
    Quiet quiet(*this);
    std::wstring wtext = Wide(text);
    SendMessageW(combo, CB_INSERTSTRING, static_cast<WPARAM>(position), reinterpret_cast<LPARAM>(wtext.c_str()));
  }
}

void Win32Ui::RemoveItem(int id, int position) {
  if (HWND combo = Combo(id)) {
    Quiet quiet(*this);
    SendMessageW(combo, CB_DELETESTRING, static_cast<WPARAM>(position), 0);
  }
}

int Win32Ui::ItemCount(int id) {
  HWND combo = Combo(id);
  if (!combo) return 0;
  LRESULT n = SendMessageW(combo, CB_GETCOUNT, 0, 0);
  return n == CB_ERR ? 0 : static_cast<int>(n);
}

std::string Win32Ui::ItemText(int id, int position) {
  HWND combo = Combo(id);
  if (!combo || position < 0) return {};
  LRESULT n = SendMessageW(combo, CB_GETLBTEXTLEN, static_cast<WPARAM>(position), 0);
  if (n == CB_ERR) return {};
  std::wstring text(static_cast<size_t>(n) + 1, L'\0');
  LRESULT got = SendMessageW(combo, CB_GETLBTEXT, static_cast<WPARAM>(position), reinterpret_cast<LPARAM>(text.data()));
  if (got == CB_ERR) return {};
  text.resize(static_cast<size_t>(got));
  return Utf8(text);
}

void Win32Ui::SetItemText(int id, int position, const std::string& text) {
  HWND combo = Combo(id);
  if (!combo || position < 0 || position >= ItemCount(id)) return;
  Quiet quiet(*this);
  int selected = SelectedItem(id);
  std::wstring wtext = Wide(text);
  SendMessageW(combo, CB_DELETESTRING, static_cast<WPARAM>(position), 0);
  SendMessageW(combo, CB_INSERTSTRING, static_cast<WPARAM>(position), reinterpret_cast<LPARAM>(wtext.c_str()));
  if (selected == position) SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(position), 0);
}

int Win32Ui::SelectedItem(int id) {
  HWND combo = Combo(id);
  if (!combo) return -1;
  LRESULT n = SendMessageW(combo, CB_GETCURSEL, 0, 0);
  return n == CB_ERR ? -1 : static_cast<int>(n);
}

void Win32Ui::SelectItem(int id, int position) {
  if (HWND combo = Combo(id)) {
    Quiet quiet(*this);
    SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(position), 0);
  }
}

// ------------------------------------------------------------ lists

void Win32Ui::ClearRows(int id) {
  if (HWND list = ListView(id)) {
    Quiet quiet(*this);
    SendMessageW(list, LVM_DELETEALLITEMS, 0, 0);
  }
}

void Win32Ui::InsertRow(int id, int position, const std::vector<std::string>& cells, std::uint32_t backgroundRgb) {
  HWND list = ListView(id);
  if (!list) return;
  Quiet quiet(*this);
  std::wstring first = cells.empty() ? std::wstring() : Wide(cells[0]);
  LVITEMW item{};
  item.mask = LVIF_TEXT | LVIF_PARAM;
  item.iItem = position < 0 ? INT_MAX : position;
  item.pszText = first.data();
  item.lParam = static_cast<LPARAM>(backgroundRgb);  // read back when the row is drawn
  int row = static_cast<int>(SendMessageW(list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item)));
  if (row < 0) return;
  for (size_t column = 1; column < cells.size(); ++column) {
    std::wstring text = Wide(cells[column]);
    LVITEMW cell{};
    cell.iSubItem = static_cast<int>(column);
    cell.pszText = text.data();
    SendMessageW(list, LVM_SETITEMTEXTW, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&cell));
  }
}

int Win32Ui::RowCount(int id) {
  HWND list = ListView(id);
  return list ? static_cast<int>(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0)) : 0;
}

std::string Win32Ui::RowCell(int id, int row, int column) {
  HWND list = ListView(id);
  if (!list || row < 0 || column < 0 || row >= RowCount(id)) return {};
  // LVM_GETITEMTEXT tells only how much it copied: grow until it fits.
  for (size_t size = 256; size <= (1u << 20); size *= 4) {
    std::wstring text(size, L'\0');
    LVITEMW item{};
    item.iSubItem = column;
    item.pszText = text.data();
    item.cchTextMax = static_cast<int>(size);
    auto n = static_cast<size_t>(SendMessageW(list, LVM_GETITEMTEXTW, static_cast<WPARAM>(row),
                                              reinterpret_cast<LPARAM>(&item)));
    if (n + 1 < size) {
      text.resize(n);
      return Utf8(text);
    }
  }
  return {};
}

int Win32Ui::SelectedRow(int id) {
  HWND list = ListView(id);
  if (!list) return -1;
  return static_cast<int>(SendMessageW(list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
}

void Win32Ui::SelectRow(int id, int row) {
  HWND list = ListView(id);
  if (!list) return;
  Quiet quiet(*this);
  LVITEMW state{};
  state.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
  if (row < 0) {
    state.state = 0;
    SendMessageW(list, LVM_SETITEMSTATE, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&state));
    return;
  }
  state.state = LVIS_SELECTED | LVIS_FOCUSED;
  SendMessageW(list, LVM_SETITEMSTATE, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&state));
  SendMessageW(list, LVM_ENSUREVISIBLE, static_cast<WPARAM>(row), FALSE);
}

int Win32Ui::CurrentTab() {
  if (!tab_) return -1;
  return static_cast<int>(SendMessageW(tab_, TCM_GETCURSEL, 0, 0));
}

// ------------------------------------------------------------ log and status

namespace {

// The colour the next insertion at the caret takes: the tone's, or the
// window's own text colour for plain lines.
void SetInsertionTone(HWND log, LogTone tone) {
  CHARFORMAT2W format{};
  format.cbSize = sizeof format;
  format.dwMask = CFM_COLOR;
  if (tone == LogTone::Plain) format.dwEffects = CFE_AUTOCOLOR;
  else format.crTextColor = tone == LogTone::Good ? RGB(0, 128, 0) : RGB(192, 0, 0);
  SendMessageW(log, EM_SETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&format));
}

}  // namespace

// Lines wait here until the window next handles messages, and then go into
// the control in one insertion for each run of one tone: nothing is painted
// before that anyway, and the control's cost is per insertion far more than
// per character. Every place that handles messages (a wait, a dialog,
// reading the log) shows the waiting lines first, so that no one, the user or
// a program reading the window, sees the log without them.
void Win32Ui::AppendLog(const std::string& text, LogTone tone) {
  if (pendingLog_.empty() || pendingLog_.back().tone != tone) pendingLog_.push_back(PendingRun{tone, {}});
  pendingLog_.back().text += text;
  pendingLog_.back().text += "\r\n";
}

void Win32Ui::ShowPendingLog() {
  if (pendingLog_.empty()) return;
  std::vector<PendingRun> runs;
  runs.swap(pendingLog_);
  HWND log = LogControl();
  if (!log) return;
  Quiet quiet(*this);
  // Insert at the end instead of replacing the whole text: the cost follows
  // the new lines, not the size of the log, and what the user typed stays.
  // Drawing is held back meanwhile: the control would otherwise repaint for
  // each of the messages below.
  SendMessageW(log, WM_SETREDRAW, FALSE, 0);
  GETTEXTLENGTHEX length{GTL_NUMCHARS, 1200};
  auto end = static_cast<LONG>(SendMessageW(log, EM_GETTEXTLENGTHEX, reinterpret_cast<WPARAM>(&length), 0));
  CHARRANGE atEnd{end, end};
  SendMessageW(log, EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&atEnd));
  for (const PendingRun& run : runs) {
    SetInsertionTone(log, run.tone);
    const std::wstring text = Wide(run.text);
    SendMessageW(log, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(text.c_str()));
  }
  SendMessageW(log, EM_SETSEL, static_cast<WPARAM>(-1), static_cast<LPARAM>(-1));
  SendMessageW(log, EM_SCROLLCARET, 0, 0);
  SendMessageW(log, WM_SETREDRAW, TRUE, 0);
  // The frame too: the scroll bars the insertion showed or moved were not
  // drawn while drawing was held back, and where a scroll bar now stands the
  // screen would keep the text of earlier paints.
  RedrawWindow(log, nullptr, nullptr, RDW_ERASE | RDW_FRAME | RDW_INVALIDATE | RDW_ALLCHILDREN);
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

}  // namespace ferrule::win32
