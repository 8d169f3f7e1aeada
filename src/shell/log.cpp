#include "shell/log.h"

#include "common/text.h"
#include "shell/layout.h"

namespace ferrule {


void WindowLog::Line(const std::string& text) { TonedLine(text, LogTone::Plain); }

void WindowLog::TonedLine(const std::string& text, LogTone tone) {
  Show(FormatLogTimestamp(p_.sys.Now()) + " " + text, tone);
  // A failed step shows on the taskbar button too, seen from another window.
  if (tone == LogTone::Bad) {
    failed_ = true;
    ShowTaskbar();
  }
}

void WindowLog::Lines(const std::vector<std::string>& lines) {
  const std::string stamp = FormatLogTimestamp(p_.sys.Now()) + " ";
  std::size_t size = 0;
  for (const std::string& line : lines) size += stamp.size() + line.size() + 2;
  std::string text;
  text.reserve(size);
  for (const std::string& line : lines) {
    if (!text.empty()) text += "\r\n";
    text += stamp;
    text += line;
  }
  Show(text, LogTone::Plain);
}

void WindowLog::Status(int field, const std::string& text) {
  if (field != kStatusActivity) return ui_.SetStatus(field, text);
  step_ = text;
  ShowActivity();
}

void WindowLog::Running(const std::string& program, int seconds) {
  const bool exists = ui_.Exists(kQuit);
  if (!program.empty() && program_.empty() && exists) {
    quitCaption_ = ui_.GetText(kQuit);
    quitEnabled_ = ui_.IsEnabled(kQuit);
    ui_.SetText(kQuit, "Cancel");
    ui_.Enable(kQuit, true);
  }
  if (program.empty() && !program_.empty() && exists) {
    ui_.SetText(kQuit, quitCaption_);
    ui_.Enable(kQuit, quitEnabled_);
  }
  if (program.empty()) percent_ = -1;
  else failed_ = false;
  program_ = program;
  seconds_ = seconds;
  ShowActivity();
  ShowTaskbar();
}

void WindowLog::Progress(int percent) {
  percent_ = percent;
  ShowActivity();
  ShowTaskbar();
}

void WindowLog::ShowActivity() {
  if (program_.empty()) return ui_.SetStatus(kStatusActivity, step_);
  std::string text = step_.empty() ? "" : step_ + ": ";
  text += program_ + ", " + std::to_string(seconds_) + " s";
  if (percent_ >= 0) text += ", " + std::to_string(percent_) + " %";
  ui_.SetStatus(kStatusActivity, text);
}

void WindowLog::ShowTaskbar() {
  if (!program_.empty())
    ui_.SetTaskbarProgress(percent_ >= 0 ? TaskbarProgress::Normal : TaskbarProgress::Indeterminate,
                           percent_ >= 0 ? percent_ : 0);
  else
    ui_.SetTaskbarProgress(failed_ ? TaskbarProgress::Error : TaskbarProgress::None, failed_ ? 100 : 0);
}

void WindowLog::Show(const std::string& entry, LogTone tone) {
  ui_.AppendLog(entry, tone);
  // A file that stops taking lines (a full or vanished disk) is said once;
  // the window goes on alone.
  if (!kept_.Append(entry)) Line("The activity log is no longer kept: " + kept_.Path() + " cannot be written");
}

}  // namespace ferrule
