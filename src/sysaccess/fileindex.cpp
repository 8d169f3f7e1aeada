#include "sysaccess/fileindex.h"

#include <algorithm>
#include <functional>
#include <string_view>

#include "common/path.h"
#include "common/text.h"
#include "sysaccess/registry.h"

namespace ferrule {

namespace {

// Our own executable never belongs to an index, even when it lies on the
// media: its file name, and its path in the form paths are compared in.
struct OwnExecutable {
  std::string name;
  std::string path;
};

OwnExecutable OwnExecutableOf(Host& host) {
  const std::string exe = host.p.sys.ExecutablePath();
  std::string name = FileNameOf(exe);
  const std::size_t dot = name.rfind('.');
  if (dot != std::string::npos) name.resize(dot);
  name += ".exe";
  return {name, ComparablePath(FolderOf(exe) + name)};
}

std::string IndexFolderInner(Host& host, std::string folder, const std::string& pattern, bool recurse,
                             const OwnExecutable& own) {
  folder = WithoutTrailingBackslashes(folder);
  std::string index;
  const bool everything = pattern == "*.*" || pattern == "*";
  const std::vector<DirEntry> entries = host.p.fs.ListFolder(folder, pattern);
  for (const DirEntry& entry : entries) {
    if (entry.isFolder || entry.name == "." || entry.name == "..") continue;
    const std::string path = JoinPath(folder, entry.name);
    if (EqualsNoCase(entry.name, own.name) && ComparablePath(path) == own.path) continue;
    index += path + "|";
  }
  if (!recurse) return index;
  // With "*.*" the first listing already holds the subfolders.
  for (const DirEntry& entry : everything ? entries : host.p.fs.ListFolder(folder, "*.*")) {
    if (!entry.isFolder || StartsWith(entry.name, ".")) continue;
    const std::string sub = JoinPath(folder, entry.name);
    SetStatus(host, kStatusActivity, "Indexing " + sub);
    index += IndexFolderInner(host, sub, pattern, true, own);
  }
  return index;
}

}  // namespace

std::string IndexFolder(Host& host, const std::string& folder, const std::string& pattern,
                        const std::string& options) {
  const std::string root = folder.empty() ? host.p.sys.CurrentDirectory() : folder;
  return IndexFolderInner(host, root, pattern, ToUpper(options).find("/S") != std::string::npos,
                          OwnExecutableOf(host));
}

namespace {

char FoldCase(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

struct FoldHash {
  std::size_t operator()(char c) const { return static_cast<unsigned char>(FoldCase(c)); }
};
struct FoldEqual {
  bool operator()(char a, char b) const { return FoldCase(a) == FoldCase(b); }
};

// Case-blind search over the index text in place: one pass, no copy of the
// index, however long it grows.
class NoCaseSearcher {
 public:
  explicit NoCaseSearcher(const std::string& needle)
      : needle_(needle),
        searcher_(needle_.begin(), needle_.end(), FoldHash(), FoldEqual()) {}
  std::size_t Find(const std::string& text, std::size_t from) const {
    if (from > text.size()) return std::string::npos;
    const auto hit = std::search(text.begin() + static_cast<std::ptrdiff_t>(from), text.end(), searcher_);
    return hit == text.end() && !needle_.empty() ? std::string::npos : static_cast<std::size_t>(hit - text.begin());
  }

 private:
  std::string needle_;
  std::boyer_moore_horspool_searcher<std::string::const_iterator, FoldHash, FoldEqual> searcher_;
};

}  // namespace

std::string FindInIndex(Host& host, const std::string& list, const std::string& name, const std::string& separator,
                        bool all) {
  // The list is searched as if the separator followed its last item.
  const NoCaseSearcher findName(name);
  const NoCaseSearcher findSeparator(separator);
  const std::size_t size = list.size();
  std::string result;
  std::size_t pos = 0;
  while (pos <= size) {
    const std::size_t hit = findName.Find(list, pos);
    if (hit == std::string::npos || (name.empty() && hit >= size)) break;
    std::size_t start = 0;
    if (!separator.empty() && hit > 0) {
      // The last separator that starts before the hit.
      for (std::size_t at = hit; at-- > 0;) {
        if (at + separator.size() <= size && EqualsNoCase(std::string_view(list).substr(at, separator.size()), separator)) {
          start = at + separator.size();
          break;
        }
      }
    }
    std::size_t end = separator.empty() ? std::string::npos : findSeparator.Find(list, hit + 1);
    if (end == std::string::npos) end = size;
    const std::string item = list.substr(start, end - start);
    if (!all) {
      result = ReplaceAll(item, separator, "");
      break;
    }
    result += item + separator;
    pos = end + (separator.empty() ? 1 : separator.size());
  }
  if (result.empty()) LogLine(host, ToLower(name) + " not found");
  return result;
}

std::string ListInstalledProducts(Host& host, const std::string& nameFilter, const std::string& versionPrefix,
                                  bool view64) {
  static const char kUninstall[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
  std::string list;
  for (int i = 0;; ++i) {
    const std::string sub = RegEnumSubKey(host.p, RegRoot::LocalMachine, kUninstall, i, view64);
    if (sub.empty()) break;
    const std::string key = std::string(kUninstall) + "\\" + sub;
    const std::string name = RegReadValue(host.p, RegRoot::LocalMachine, key, "DisplayName", view64);
    const std::string version = RegReadValue(host.p, RegRoot::LocalMachine, key, "DisplayVersion", view64);
    if (name.empty() || version.empty()) continue;
    if (!ContainsNoCase(name, nameFilter) || !StartsWithNoCase(version, versionPrefix)) continue;
    list += name + "," + version + "|";
  }
  return list;
}

}  // namespace ferrule
