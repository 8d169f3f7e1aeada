// The activity log of a plan's run: each entry on standard output as the
// window shows it, stamped, and in the kept file as the window keeps it;
// and the dialogs of a run nobody watches.
#pragma once

#include <string>
#include <vector>

#include "platform/console.h"
#include "sysaccess/host.h"
#include "sysaccess/keptlog.h"

namespace ferrule {

class ConsoleLog final : public LogSink {
 public:
  ConsoleLog(System& sys, FileSystem& fs, Console& console) : sys_(sys), console_(console), kept_(fs) {}
  void Line(const std::string& text) override;
  void Lines(const std::vector<std::string>& lines) override;
  void TonedLine(const std::string& text, LogTone tone) override;
  // The status bar is the window's: a console shows the log alone.
  void Status(int, const std::string&) override {}
  KeptLog& Kept() { return kept_; }
  // The log goes to standard error, where standard output carries what a
  // script reads (the report as JSON).
  void ToStandardError() { toError_ = true; }

 private:
  void Show(const std::string& entry);

  System& sys_;
  Console& console_;
  KeptLog kept_;
  bool toError_ = false;
};

// The questions of a step that its plan does not answer get the safe
// answer (No, Cancel), a box that only tells something is logged, and a
// choice of files or a folder chooses nothing; the log says each.
class PlanDialogs final : public Dialogs {
 public:
  explicit PlanDialogs(LogSink& log) : log_(log) {}
  MsgAnswer MessageBox(const std::string& caption, const std::string& text, MsgButtons buttons,
                       MsgIcon icon) override;
  std::string InputPrompt(const std::string& title, const std::string& prompt, const std::string& initial) override;
  std::string BrowseForFolder(const std::string& title, const std::string& initialFolder) override;
  std::vector<std::string> OpenFiles(const std::string& title, const std::string& filter, bool multiple,
                                     const std::string& initialFile = "") override;

 private:
  LogSink& log_;
};

}  // namespace ferrule
