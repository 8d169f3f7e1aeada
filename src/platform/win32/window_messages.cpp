// The window's messages: the window procedures, which control events are the
// user's, the event loop, and the waits for a started program that keep the
// window going meanwhile.
#include "platform/win32/window.h"

#include <commctrl.h>

#include <algorithm>

#include "platform/win32/list_view.h"
#include "platform/win32/platform_win32.h"

namespace ferrule::win32 {

namespace {

// The longest a drain dispatches before it lets the wait go on: a stream of
// messages that never ends (a timer due at every turn) must not hold the
// wait. What is left is handled at the next turn, which comes at once.
constexpr ULONGLONG kDrainBudgetMs = 250;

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

// ------------------------------------------------------------ procedures

LRESULT CALLBACK Win32Ui::MainProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_NCCREATE) {
    auto* cs = reinterpret_cast<CREATESTRUCTW*>(lp);
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(cs->lpCreateParams));
  }
  auto* ui = reinterpret_cast<Win32Ui*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (!ui) return DefWindowProcW(hwnd, msg, wp, lp);
  if (msg == ui->taskbarButtonCreated_ && msg != 0) {
    ui->taskbar_.ButtonCreated();
    return 0;
  }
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

// ------------------------------------------------------------ events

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
    if (list_view::IsSelectionChange(hdr)) RecordControl(static_cast<int>(hdr->idFrom), info->hwnd);
    result = 0;
    return true;
  }
  if (hdr->code == static_cast<UINT>(NM_CUSTOMDRAW)) {
    result = list_view::CustomDraw(reinterpret_cast<NMLVCUSTOMDRAW*>(hdr));
    return true;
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

// A tab switched by a message that raised no TCN_SELCHANGE (TCM_SETCURSEL
// from outside) still shows its page and counts as a change of tab.
void Win32Ui::SyncPageWithTab() {
  if (!tab_) return;
  int current = static_cast<int>(SendMessageW(tab_, TCM_GETCURSEL, 0, 0));
  if (current < 0 || current == shownPage_) return;
  ShowPage(current);
  RecordControl(0, tab_);
}

// ------------------------------------------------------------ event loop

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

// ------------------------------------------------------------ waits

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

// Esc pressed in the window: at the control with the focus, or at the
// window itself when no control has it (then as a system key). A key held
// down repeats; only its first press counts.
bool Win32Ui::IsEndKey(const MSG& msg) const {
  if (msg.message != WM_KEYDOWN && msg.message != WM_SYSKEYDOWN) return false;
  if (msg.wParam != VK_ESCAPE || (msg.lParam & (1L << 30))) return false;
  return msg.hwnd == main_ || IsChild(main_, msg.hwnd);
}

// The control events of a wait start nothing; a click on the quit control
// (captioned to end the running program while one runs) is kept as a
// request to end it.
void Win32Ui::KeepEndRequests() {
  for (const UiEvent& e : events_) {
    if (e.kind == UiEvent::Control && e.id == quitId_) ++endRequests_;
  }
  events_.clear();
}

void Win32Ui::DrainMessagesDroppingEvents() {
  ShowPendingLog();
  pumping_ = true;
  const ULONGLONG stop = GetTickCount64() + kDrainBudgetMs;
  MSG msg;
  // PeekMessage never waits, and no message of ours opens a dialog. (The
  // user dragging the window or a scroll bar runs the system's own loop
  // until the button is let go; the wait goes on then.)
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) {
      quitSeen_ = true;  // kept for WaitEvent: the exit must still run
      continue;
    }
    if (IsEndKey(msg)) ++endRequests_;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
    if (GetTickCount64() >= stop) break;
  }
  SyncPageWithTab();
  pumping_ = false;
  KeepEndRequests();
}

// Between reads of a captured program's output: the window answers, paints
// and hears the end request; what else the user typed or clicked stays in
// the queue for the command loop once the command is over.
void Win32Ui::VisitKeepingInput() {
  ShowPendingLog();
  pumping_ = true;
  const std::size_t before = events_.size();
  MSG msg;
  auto dispatch = [&] {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  };
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE | PM_QS_SENDMESSAGE | PM_QS_PAINT)) dispatch();
  while (PeekMessageW(&msg, nullptr, WM_TIMER, WM_TIMER, PM_REMOVE)) dispatch();
  // The quit control's own messages: its click, by the mouse or posted.
  if (HWND quit = Hwnd(quitId_))
    while (PeekMessageW(&msg, quit, 0, 0, PM_REMOVE)) dispatch();
  if (PeekMessageW(&msg, nullptr, WM_KEYDOWN, WM_SYSKEYDOWN, PM_NOREMOVE) && IsEndKey(msg) &&
      PeekMessageW(&msg, msg.hwnd, msg.message, msg.message, PM_REMOVE))
    ++endRequests_;
  pumping_ = false;
  for (std::size_t i = before; i < events_.size();) {
    if (events_[i].kind == UiEvent::Control && events_[i].id == quitId_) {
      ++endRequests_;
      events_.erase(events_.begin() + static_cast<long>(i));
    } else {
      ++i;
    }
  }
}

bool Win32Ui::TakeEndRequest() {
  if (endRequests_ == 0) return false;
  --endRequests_;
  return true;
}

}  // namespace ferrule::win32
