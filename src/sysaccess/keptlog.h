// The activity log kept on disk: every connect sequence of the window (and
// every run of a plan) writes its lines, as they appear, into a file of its
// own, "ferrule-" + start ID + ".log", in UTF-8 with CR LF line ends. Each
// line is written through at once, so that a machine that stops loses none
// of what was shown.
#pragma once

#include <memory>
#include <string>

#include "common/settings.h"
#include "platform/platform.h"

namespace ferrule {

// The start ID of a run, which names its kept file: "yymmddhhmmss".
std::string FormatStartId(const LocalTime& time);
// The stamp every entry of the activity log begins with: "yyyy/mm/dd hh:ii:ss".
std::string FormatLogTimestamp(const LocalTime& time);

// "ferrule-261215093005.log"
std::string KeptLogFileName(const std::string& startId);

// What Open did: the file it writes, or the one line that says why there is none.
struct KeptLogOpening {
  bool kept = false;
  std::string path;     // the file, when kept
  std::string problem;  // the log line, when not
};

class KeptLog {
 public:
  explicit KeptLog(FileSystem& fs) : fs_(fs) {}

  // A connect sequence begins: the last one's file is closed, and the lines
  // that follow wait in memory until Open names the new file (the start ID
  // is known only after the sequence's first lines).
  void Hold();
  // Opens folder\ferrule-<startId>.log (appending when a sequence in the same
  // second made it already), creating the folder when it is missing, writes
  // the lines held back and removes the kept files beyond the newest keep.
  // The folder must be a full path: the elevated program runs in System32.
  KeptLogOpening Open(const std::string& folder, const std::string& startId, int keep);
  // No file for this sequence: the held lines are let go.
  void KeepNone();

  // One entry as the window shows it. False when the file could not take it:
  // the file is then closed and nothing more is kept until the next sequence.
  bool Append(const std::string& entry);
  const std::string& Path() const { return path_; }

 private:
  bool MakeFolder(const std::string& folder);
  void RemoveBeyond(const std::string& folder, const std::string& current, int keep);

  FileSystem& fs_;
  std::unique_ptr<AppendFile> file_;
  std::string path_;
  bool holding_ = false;
  std::string held_;
};

// Starts the kept file of a run with this start ID in the settings' folder
// (its environment variables expanded), keeping the settings' count of
// files; the line that names the file or says why there is none, "" when
// the settings keep no file.
std::string KeepActivityLog(System& sys, KeptLog& kept, const Settings& settings, const std::string& startId);

}  // namespace ferrule
