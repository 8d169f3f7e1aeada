// The window's creation: its classes, the window, the status bar, the tab
// pages and every control of the layout.
#include "platform/win32/window.h"

#include <commctrl.h>
#include <richedit.h>

#include <algorithm>

#include "platform/win32/combo_box.h"
#include "platform/win32/list_view.h"
#include "platform/win32/text.h"

namespace ferrule::win32 {

const wchar_t kMainWindowClass[] = L"FerruleWindow";
const wchar_t kPageWindowClass[] = L"FerrulePage";

namespace {

// A combo box's window height is the height of its dropped-down list; the
// closed field takes the height of its font whatever we ask.
constexpr int kDropListHeight = 200;

HINSTANCE Instance() { return GetModuleHandleW(nullptr); }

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

}  // namespace

Win32Ui::~Win32Ui() {
  if (main_) {
    Quiet quiet(*this);
    DestroyWindow(main_);
  }
  taskbar_.Release();  // while COM is still there
  if (comReady_) CoUninitialize();
}

bool Win32Ui::ComReady() {
  if (!comReady_) comReady_ = SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
  return comReady_;
}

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
  font_.Reset(CreateLayoutFont());
  taskbarButtonCreated_ = RegisterWindowMessageW(L"TaskbarButtonCreated");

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
  // Elevated, we would not hear the message from Explorer, which runs
  // without: let it through to this window.
  if (taskbarButtonCreated_) ChangeWindowMessageFilterEx(main_, taskbarButtonCreated_, MSGFLT_ALLOW, nullptr);

  status_ = CreateWindowExW(0, STATUSCLASSNAMEW, nullptr, WS_CHILD | WS_VISIBLE, 0, 0, 0, 0, main_,
                            reinterpret_cast<HMENU>(static_cast<INT_PTR>(layout.statusBarId)), Instance(), nullptr);
  int statusHeight = 0;
  if (status_) {
    SendMessageW(status_, WM_SETFONT, reinterpret_cast<WPARAM>(font_.get()), FALSE);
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
      for (const std::string& item : c.items) combo_box::Add(hwnd, item);
      if (c.selected >= 0) combo_box::Select(hwnd, c.selected);
    }
    if (c.checked) SetChecked(c.id, true);
    if (!c.tooltip.empty()) SetTooltip(c.id, c.tooltip);
    if (!c.enabled) EnableWindow(hwnd, FALSE);
  }
  log_.Attach(FindLogControl());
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
  SendMessageW(hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(font_.get()), FALSE);
  if (c.kind == ControlKind::Editor) LogView::Prepare(hwnd, Wide(c.caption));
  if (c.kind == ControlKind::List) list_view::Prepare(hwnd, c.columns);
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

}  // namespace ferrule::win32
