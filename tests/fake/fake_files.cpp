#include "fake/fake_files.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <utility>

#include "common/path.h"
#include "common/text.h"

namespace ferrule::testing {

namespace {

bool WildcardMatch(const std::string& pattern, const std::string& name) {
  if (pattern == "*.*" || pattern == "*") return true;
  const std::string p = ToLower(pattern), n = ToLower(name);
  std::size_t pi = 0, ni = 0, star = std::string::npos, mark = 0;
  while (ni < n.size()) {
    if (pi < p.size() && (p[pi] == '?' || p[pi] == n[ni])) {
      ++pi;
      ++ni;
    } else if (pi < p.size() && p[pi] == '*') {
      star = pi++;
      mark = ni;
    } else if (star != std::string::npos) {
      pi = star + 1;
      ni = ++mark;
    } else {
      return false;
    }
  }
  while (pi < p.size() && p[pi] == '*') ++pi;
  return pi == p.size();
}

std::string ParentOf(const std::string& path) {
  std::string folder = FolderOf(path);
  if (!folder.empty()) folder.pop_back();
  return folder;
}

void PutWord(std::string& b, std::size_t at, std::size_t v) {
  b[at] = static_cast<char>(v & 0xFF);
  b[at + 1] = static_cast<char>((v >> 8) & 0xFF);
}

void Pad4(std::string& b) {
  while (b.size() % 4) b.push_back('\0');
}

// A node: header, key, padding, value, padding, children; length patched last.
std::string Node(const std::string& key, const std::string& value, std::size_t valueLength, bool text,
                 const std::vector<std::string>& children) {
  std::string b(6, '\0');
  for (char16_t u : Utf8ToUtf16(key)) {
    b.push_back(static_cast<char>(u & 0xFF));
    b.push_back(static_cast<char>(u >> 8));
  }
  b.append(2, '\0');
  Pad4(b);
  b += value;
  for (const std::string& child : children) {
    Pad4(b);
    b += child;
  }
  PutWord(b, 0, b.size());
  PutWord(b, 2, valueLength);
  PutWord(b, 4, text ? 1 : 0);
  return b;
}

}  // namespace

std::string MakeVersionBlock(const std::vector<std::pair<std::string, std::string>>& fields, std::uint16_t language,
                             std::uint16_t codePage) {
  std::vector<std::string> strings;
  for (const auto& [name, value] : fields) {
    std::string v;
    std::u16string units = Utf8ToUtf16(value);
    for (char16_t u : units) {
      v.push_back(static_cast<char>(u & 0xFF));
      v.push_back(static_cast<char>(u >> 8));
    }
    v.append(2, '\0');
    strings.push_back(Node(name, v, units.size() + 1, true, {}));
  }
  char key[16];
  std::snprintf(key, sizeof key, "%04X%04X", language, codePage);
  std::string table = Node(key, "", 0, true, strings);
  std::string stringInfo = Node("StringFileInfo", "", 0, true, {table});
  std::string translation(4, '\0');
  PutWord(translation, 0, language);
  PutWord(translation, 2, codePage);
  std::string var = Node("Translation", translation, 4, false, {});
  std::string varInfo = Node("VarFileInfo", "", 0, true, {var});
  std::string fixed(52, '\0');
  PutWord(fixed, 0, 0x04BD);
  PutWord(fixed, 2, 0xFEEF);
  return Node("VS_VERSION_INFO", fixed, 52, false, {stringInfo, varInfo});
}

void FakeFiles::AddFolder(const std::string& path) {
  std::string p = path;
  while (!p.empty() && p.back() == '\\') p.pop_back();
  if (p.empty() || folders_.count(ToLower(p))) return;
  folders_[ToLower(p)] = p;
  // A share's root is there or not: the server above it is no folder.
  if (IsPathRoot(p)) return;
  const std::string parent = ParentOf(p);
  if (!parent.empty()) AddFolder(parent);
}

void FakeFiles::AddFile(const std::string& path, const std::string& bytes, const std::string& versionBlock) {
  files_[ToLower(path)] = File{path, bytes, versionBlock};
  AddFolder(ParentOf(path));
}

bool FakeFiles::HasFile(const std::string& path) const { return files_.count(ToLower(path)) != 0; }

std::string FakeFiles::FileText(const std::string& path) const {
  auto it = files_.find(ToLower(path));
  return it == files_.end() ? "" : it->second.bytes;
}

std::vector<DirEntry> FakeFiles::ListFolder(const std::string& folder, const std::string& pattern) {
  std::vector<DirEntry> entries;
  if (!FolderExists(folder)) return entries;
  const std::string prefix = ToLower(folder) + "\\";
  for (const auto& [lower, f] : folders_)
    if (FolderOf(lower) == prefix && WildcardMatch(pattern, FileNameOf(f))) entries.push_back({FileNameOf(f), true});
  for (const auto& [lower, f] : files_)
    if (FolderOf(lower) == prefix && WildcardMatch(pattern, FileNameOf(f.path)))
      entries.push_back({FileNameOf(f.path), false});
  std::sort(entries.begin(), entries.end(),
            [](const DirEntry& a, const DirEntry& b) { return ToLower(a.name) < ToLower(b.name); });
  return entries;
}

bool FakeFiles::FolderExists(const std::string& path) {
  std::string p = path;
  while (!p.empty() && p.back() == '\\') p.pop_back();
  return folders_.count(ToLower(p)) != 0;
}

std::optional<std::uint64_t> FakeFiles::FileSize(const std::string& path) {
  auto it = files_.find(ToLower(path));
  if (it == files_.end()) return std::nullopt;
  return it->second.bytes.size();
}

bool FakeFiles::CanOpenForReading(const std::string& path) {
  return HasFile(path) && !lockedFiles.count(ToLower(path));
}

std::optional<std::string> FakeFiles::ReadFile(const std::string& path) {
  auto it = files_.find(ToLower(path));
  if (it == files_.end()) return std::nullopt;
  return it->second.bytes;
}

bool FakeFiles::WriteFile(const std::string& path, const std::string& bytes) {
  if (!FolderExists(ParentOf(path)) || lockedFiles.count(ToLower(path)) || readOnlyFiles.count(ToLower(path)))
    return false;
  files_[ToLower(path)] = File{path, bytes, ""};
  writes.emplace_back(path, bytes);
  return true;
}

bool FakeFiles::DeleteFile(const std::string& path) {
  deletedFiles.push_back(path);
  if (readOnlyFiles.count(ToLower(path)) || lockedFiles.count(ToLower(path))) return false;
  return files_.erase(ToLower(path)) != 0;
}

std::unique_ptr<AppendFile> FakeFiles::OpenForAppend(const std::string& path) {
  class Appender final : public AppendFile {
   public:
    Appender(FakeFiles& files, std::string lower) : files_(files), lower_(std::move(lower)) {}
    bool Append(const std::string& bytes) override {
      auto it = files_.files_.find(lower_);
      if (it == files_.files_.end() || files_.readOnlyFiles.count(lower_)) return false;
      it->second.bytes += bytes;
      return true;
    }

   private:
    FakeFiles& files_;
    std::string lower_;
  };
  const std::string lower = ToLower(path);
  if (!FolderExists(ParentOf(path)) || FolderExists(path) || lockedFiles.count(lower) || readOnlyFiles.count(lower))
    return nullptr;
  if (!files_.count(lower)) files_[lower] = File{path, "", ""};
  return std::make_unique<Appender>(*this, lower);
}

bool FakeFiles::CopyFile(const std::string& from, const std::string& to, bool overwrite) {
  auto it = files_.find(ToLower(from));
  if (it == files_.end() || !FolderExists(ParentOf(to)) || (!overwrite && HasFile(to)) ||
      readOnlyFiles.count(ToLower(to)))
    return false;
  File copy = it->second;
  copy.path = to;
  files_[ToLower(to)] = copy;
  return true;
}

bool FakeFiles::MoveFile(const std::string& from, const std::string& to) {
  auto it = files_.find(ToLower(from));
  if (it == files_.end() || lockedFiles.count(ToLower(from)) || !FolderExists(ParentOf(to))) return false;
  // Only a change of letter case may keep the name of an existing file.
  const bool sameFile = ToLower(from) == ToLower(to);
  if (!sameFile && (HasFile(to) || FolderExists(to))) return false;
  File moved = it->second;
  moved.path = to;
  files_.erase(it);
  files_[ToLower(to)] = moved;
  if (!sameFile && readOnlyFiles.erase(ToLower(from))) readOnlyFiles.insert(ToLower(to));
  return true;
}

bool FakeFiles::ClearReadOnly(const std::string& path) {
  readOnlyFiles.erase(ToLower(path));
  return HasFile(path);
}

bool FakeFiles::CreateFolder(const std::string& path) {
  if (!FolderExists(ParentOf(path)) || FolderExists(path)) return false;
  AddFolder(path);
  return true;
}

bool FakeFiles::RemoveFolder(const std::string& path) {
  std::string p = path;
  while (!p.empty() && p.back() == '\\') p.pop_back();
  const std::string lower = ToLower(p);
  if (folderLinks.erase(lower)) {
    // The link goes; its target's content is no longer seen through it.
    const std::string below = lower + "\\";
    for (auto it = files_.begin(); it != files_.end();) it = it->first.rfind(below, 0) == 0 ? files_.erase(it) : ++it;
    for (auto it = folders_.begin(); it != folders_.end();)
      it = it->first.rfind(below, 0) == 0 ? folders_.erase(it) : ++it;
    folders_.erase(lower);
    removedFolders.push_back(p);
    return true;
  }
  if (!FolderExists(p) || !ListFolder(p, "*").empty()) return false;
  folders_.erase(lower);
  removedFolders.push_back(p);
  return true;
}

std::string FakeFiles::VersionResource(const std::string& path) {
  auto it = files_.find(ToLower(path));
  return it == files_.end() ? "" : it->second.versionBlock;
}

}  // namespace ferrule::testing
