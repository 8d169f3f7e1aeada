#include "platform/win32/log_view.h"

#include <richedit.h>

#include <climits>

#include "platform/win32/text.h"

namespace ferrule::win32 {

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

void LogView::Prepare(HWND control, const std::wstring& initialText) {
  // What is inserted stays plain text all the same: EM_REPLACESEL reads no RTF.
  SendMessageW(control, EM_SETTEXTMODE, TM_RICHTEXT, 0);
  // The log is never trimmed, so it must not stop at the default 64K.
  SendMessageW(control, EM_EXLIMITTEXT, 0, static_cast<LPARAM>(INT_MAX));
  if (!initialText.empty()) SetWindowTextW(control, initialText.c_str());
}

// Every place that handles messages (a wait, a dialog, reading the log)
// shows the waiting lines first, so that no one, the user or a program
// reading the window, sees the log without them.
void LogView::Append(const std::string& text, LogTone tone) {
  if (pending_.empty() || pending_.back().tone != tone) pending_.push_back(PendingRun{tone, {}});
  pending_.back().text += text;
  pending_.back().text += "\r\n";
}

void LogView::ShowPending() {
  if (pending_.empty()) return;
  std::vector<PendingRun> runs;
  runs.swap(pending_);
  HWND log = control_;
  if (!log) return;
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

}  // namespace ferrule::win32
