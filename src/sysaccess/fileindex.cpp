#include "sysaccess/fileindex.h"

#include "common/text.h"
#include "shell/log.h"
#include "sysaccess/registry.h"

namespace ferrule {

namespace {

// Our own executable never belongs to an index, even when it lies on the media.
std::string OwnExecutableLower(App& app) {
  const std::string exe = app.p.sys.ExecutablePath();
  std::string name = FileNameOf(exe);
  const std::size_t dot = name.rfind('.');
  if (dot != std::string::npos) name.resize(dot);
  return ToLower(FolderOf(exe) + name + ".exe");
}

std::string IndexFolderInner(App& app, std::string folder, const std::string& pattern, bool recurse,
                             const std::string& ownExe) {
  while (!folder.empty() && folder.back() == '\\') folder.pop_back();
  std::string index;
  for (const DirEntry& entry : app.p.fs.ListFolder(folder, pattern)) {
    if (entry.isFolder || entry.name == "." || entry.name == "..") continue;
    const std::string path = folder + "\\" + entry.name;
    if (ToLower(path) == ownExe) continue;
    index += path + "|";
  }
  if (!recurse) return index;
  for (const DirEntry& entry : app.p.fs.ListFolder(folder, "*.*")) {
    if (!entry.isFolder || StartsWith(entry.name, ".")) continue;
    const std::string sub = folder + "\\" + entry.name;
    SetStatus(app, kStatusActivity, "Indexing " + sub);
    index += IndexFolderInner(app, sub, pattern, true, ownExe);
  }
  return index;
}

}  // namespace

std::string IndexFolder(App& app, const std::string& folder, const std::string& pattern,
                        const std::string& options) {
  const std::string root = folder.empty() ? app.p.sys.CurrentDirectory() : folder;
  return IndexFolderInner(app, root, pattern, ToUpper(options).find("/S") != std::string::npos,
                          OwnExecutableLower(app));
}

std::string FindInIndex(App& app, const std::string& list, const std::string& name, const std::string& separator,
                        bool all) {
  const std::string stored = list + separator;
  const std::string lowerList = ToLower(stored);
  const std::string lowerName = ToLower(name);
  const std::string lowerSep = ToLower(separator);
  std::string result;
  std::size_t pos = 0;
  while (pos <= lowerList.size()) {
    const std::size_t hit = lowerList.find(lowerName, pos);
    if (hit == std::string::npos) break;
    std::size_t start = 0;
    if (!lowerSep.empty() && hit > 0) {
      const std::size_t before = lowerList.rfind(lowerSep, hit - 1);
      if (before != std::string::npos) start = before + lowerSep.size();
    }
    std::size_t end = lowerSep.empty() ? std::string::npos : lowerList.find(lowerSep, hit + 1);
    if (end == std::string::npos) end = lowerList.size();
    const std::string item = stored.substr(start, end - start);
    if (!all) {
      result = ReplaceAll(item, separator, "");
      break;
    }
    result += item + separator;
    pos = end + (lowerSep.empty() ? 1 : lowerSep.size());
  }
  if (result.empty()) LogLine(app, lowerName + " not found");
  return result;
}

std::string ListInstalledProducts(App& app, const std::string& nameFilter, const std::string& versionPrefix,
                                  bool view64) {
  static const char kUninstall[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
  std::string list;
  for (int i = 0;; ++i) {
    const std::string sub = RegEnumSubKey(app.p, RegRoot::LocalMachine, kUninstall, i, view64);
    if (sub.empty()) break;
    const std::string key = std::string(kUninstall) + "\\" + sub;
    const std::string name = RegReadValue(app.p, RegRoot::LocalMachine, key, "DisplayName", view64);
    const std::string version = RegReadValue(app.p, RegRoot::LocalMachine, key, "DisplayVersion", view64);
    if (name.empty() || version.empty()) continue;
    if (!ContainsNoCase(name, nameFilter) || !StartsWithNoCase(version, versionPrefix)) continue;
    list += name + "," + version + "|";
  }
  return list;
}

}  // namespace ferrule
