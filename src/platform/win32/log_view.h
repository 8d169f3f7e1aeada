// The activity log's rich edit control. Lines wait here until the window
// next handles messages, and then go into the control in one insertion for
// each run of one tone: nothing is painted before that anyway, and the
// control's cost is per insertion far more than per character.
#pragma once

#include "platform/win32/windows_api.h"

#include <string>
#include <vector>

#include "platform/platform.h"

namespace ferrule::win32 {

class LogView {
 public:
  // A new control made ready for the log: rich text, so that a result line
  // can carry its own colour, and no limit to its length.
  static void Prepare(HWND control, const std::wstring& initialText);

  void Attach(HWND control) { control_ = control; }
  HWND Control() const { return control_; }

  void Append(const std::string& text, LogTone tone);
  bool HasPending() const { return !pending_.empty(); }
  // The waiting lines into the control, at its end, and the control
  // repainted, frame and all.
  void ShowPending();

 private:
  // Lines not yet in the control, each ending in CR LF, in runs of one tone.
  struct PendingRun {
    LogTone tone;
    std::string text;
  };

  HWND control_ = nullptr;
  std::vector<PendingRun> pending_;
};

}  // namespace ferrule::win32
