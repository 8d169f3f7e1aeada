#include "sysaccess/keptlog.h"

#include <algorithm>
#include <vector>

#include "common/path.h"
#include "common/text.h"

namespace ferrule {

std::string FormatStartId(const LocalTime& t) {
  return TwoDigits(t.year % 100) + TwoDigits(t.month) + TwoDigits(t.day) + TwoDigits(t.hour) + TwoDigits(t.minute) +
         TwoDigits(t.second);
}

std::string FormatLogTimestamp(const LocalTime& t) {
  return std::to_string(t.year) + "/" + TwoDigits(t.month) + "/" + TwoDigits(t.day) + " " + TwoDigits(t.hour) +
         ":" + TwoDigits(t.minute) + ":" + TwoDigits(t.second);
}

std::string KeepActivityLog(System& sys, KeptLog& kept, const Settings& settings, const std::string& startId) {
  if (settings.logFolder.empty()) {
    kept.KeepNone();
    return "";
  }
  const std::optional<std::string> folder = sys.ExpandEnvironment(settings.logFolder);
  const KeptLogOpening opening = kept.Open(folder.value_or(settings.logFolder), startId, settings.LogKeepCount());
  return opening.kept ? "The activity log is kept in " + opening.path : opening.problem;
}

namespace {

constexpr char kPrefix[] = "ferrule-";
constexpr char kSuffix[] = ".log";

// The window's entry as the file's lines: every line end (an entry may hold
// CR LF, or a tool's bare LF or CR) becomes CR LF, and the entry ends in one.
std::string FileLines(const std::string& entry) {
  std::string out;
  out.reserve(entry.size() + 2);
  for (std::size_t i = 0; i < entry.size(); ++i) {
    const char c = entry[i];
    if (c == '\r' || c == '\n') {
      out += "\r\n";
      if (c == '\r' && i + 1 < entry.size() && entry[i + 1] == '\n') ++i;
    } else {
      out += c;
    }
  }
  return out + "\r\n";
}

// Only the files this program names are ever removed: "ferrule-" + twelve digits + ".log".
bool IsKeptLogName(const std::string& name) {
  const std::size_t prefix = sizeof kPrefix - 1, suffix = sizeof kSuffix - 1;
  if (name.size() != prefix + 12 + suffix) return false;
  if (!EqualsNoCase(name.substr(0, prefix), kPrefix) || !EqualsNoCase(name.substr(prefix + 12), kSuffix))
    return false;
  return std::all_of(name.begin() + prefix, name.begin() + prefix + 12, [](char c) { return c >= '0' && c <= '9'; });
}

bool IsFullPath(const std::string& folder) {
  const bool drive = folder.size() >= 3 && ((folder[0] >= 'A' && folder[0] <= 'Z') || (folder[0] >= 'a' && folder[0] <= 'z')) &&
                     folder[1] == ':' && folder[2] == '\\';
  return drive || StartsWith(folder, "\\\\");
}

}  // namespace

std::string KeptLogFileName(const std::string& startId) { return kPrefix + startId + kSuffix; }

void KeptLog::Hold() {
  file_.reset();
  path_.clear();
  held_.clear();
  holding_ = true;
}

void KeptLog::KeepNone() {
  held_.clear();
  holding_ = false;
}

bool KeptLog::MakeFolder(const std::string& folder) {
  const std::string path = WithTrailingBackslash(folder);
  // Drive roots and the share of a UNC path are there or not; the folders below are made.
  const std::size_t first = StartsWith(path, "\\\\") ? path.find('\\', path.find('\\', 2) + 1) : path.find('\\');
  for (std::size_t cut = path.find('\\', first + 1); cut != std::string::npos; cut = path.find('\\', cut + 1)) {
    const std::string prefix = path.substr(0, cut);
    if (!fs_.FolderExists(prefix)) fs_.CreateFolder(prefix);
  }
  return fs_.FolderExists(path.substr(0, path.size() - 1));
}

KeptLogOpening KeptLog::Open(const std::string& folder, const std::string& startId, int keep) {
  KeptLogOpening opening;
  const std::string held = std::move(held_);
  KeepNone();
  if (!IsFullPath(folder)) {
    opening.problem = "The activity log is not kept: its folder is not a full path: " + folder;
    return opening;
  }
  if (!MakeFolder(folder)) {
    opening.problem = "The activity log is not kept: its folder cannot be made: " + folder;
    return opening;
  }
  const std::string path = WithTrailingBackslash(folder) + KeptLogFileName(startId);
  file_ = fs_.OpenForAppend(path);
  if (!file_ || !file_->Append(held)) {
    file_.reset();
    opening.problem = "The activity log is not kept: " + path + " cannot be written";
    return opening;
  }
  path_ = path;
  RemoveBeyond(folder, KeptLogFileName(startId), keep);
  opening.kept = true;
  opening.path = path;
  return opening;
}

void KeptLog::RemoveBeyond(const std::string& folder, const std::string& current, int keep) {
  std::vector<std::string> older;
  for (const DirEntry& entry : fs_.ListFolder(folder, "ferrule-*.log"))
    if (!entry.isFolder && IsKeptLogName(entry.name) && !EqualsNoCase(entry.name, current)) older.push_back(entry.name);
  // The start ID in the name is the time: the greater name is the newer file.
  std::sort(older.begin(), older.end(), [](const std::string& a, const std::string& b) { return ToLower(a) > ToLower(b); });
  for (std::size_t i = static_cast<std::size_t>(std::max(keep - 1, 0)); i < older.size(); ++i)
    fs_.DeleteFile(WithTrailingBackslash(folder) + older[i]);
}

bool KeptLog::Append(const std::string& entry) {
  if (holding_) {
    held_ += FileLines(entry);
    return true;
  }
  if (!file_) return true;
  if (file_->Append(FileLines(entry))) return true;
  file_.reset();
  return false;
}

}  // namespace ferrule
