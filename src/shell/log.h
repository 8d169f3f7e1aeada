// The activity log and the status bar of the window.
#pragma once

#include <string>

#include "platform/platform.h"
#include "platform/window.h"
#include "sysaccess/keptlog.h"
#include "sysaccess/host.h"

namespace ferrule {

// Every entry gets the time it was written in front.
class WindowLog final : public LogSink {
 public:
  WindowLog(Platform& p, Ui& ui) : p_(p), ui_(ui), kept_(p.fs) {}
  void Line(const std::string& text) override;
  // One insertion into the control however many lines: the control's cost is
  // per insertion far more than per character.
  void Lines(const std::vector<std::string>& lines) override;
  void TonedLine(const std::string& text, LogTone tone) override;
  void Status(int field, const std::string& text) override;
  // While a program runs the status bar names it with its time and share
  // done, the taskbar button shows that share, and the Quit button reads
  // "Cancel": a click on it (or Esc) asks to end the program.
  void Running(const std::string& program, int seconds) override;
  void Progress(int percent) override;
  // The file that keeps what the window shows.
  KeptLog& Kept() { return kept_; }

 private:
  // Whatever the control receives goes through here, so that the kept file
  // holds exactly the window's lines.
  void Show(const std::string& entry, LogTone tone);
  // The step, and while a program runs, which one, how long and how far.
  void ShowActivity();
  void ShowTaskbar();

  Platform& p_;
  Ui& ui_;
  KeptLog kept_;
  std::string step_;
  std::string program_;  // "" while none runs
  int seconds_ = 0;
  int percent_ = -1;
  bool failed_ = false;  // the last result failed: the taskbar shows it until a program runs again
  // The Quit button as it was before it read "Cancel".
  std::string quitCaption_;
  bool quitEnabled_ = false;
};

}  // namespace ferrule
