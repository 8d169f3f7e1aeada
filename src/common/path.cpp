#include "common/path.h"

#include "common/text.h"

namespace ferrule {

namespace {

constexpr std::size_t npos = std::string_view::npos;

bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// The end of "server\share" that starts at from: the position of the
// backslash that closes it, or the path's end; npos when either name is missing.
std::size_t ShareEnd(std::string_view path, std::size_t from) {
  const std::size_t server = path.find('\\', from);
  if (server == npos || server == from) return npos;
  const std::size_t share = path.find('\\', server + 1);
  const std::size_t end = share == npos ? path.size() : share;
  if (end == server + 1 || path.substr(from, end - from).find('/') != npos) return npos;
  return end;
}

// The root up to end, with the closing backslash when there is one.
std::string_view RootThrough(std::string_view path, std::size_t end) {
  if (end == npos) return {};
  return path.substr(0, end < path.size() ? end + 1 : end);
}

}  // namespace

bool IsPrefixedPath(std::string_view path) {
  return path.size() >= 4 && path[0] == '\\' && path[1] == '\\' && (path[2] == '?' || path[2] == '.') &&
         path[3] == '\\';
}

std::string WithoutTrailingBackslashes(std::string_view path) {
  while (!path.empty() && path.back() == '\\') path.remove_suffix(1);
  return std::string(path);
}

std::string WithTrailingBackslash(std::string_view folder) { return WithoutTrailingBackslashes(folder) + "\\"; }

std::string JoinPath(std::string_view folder, std::string_view name) {
  std::string path = WithTrailingBackslash(folder);
  path += name;
  return path;
}

std::string_view PathRoot(std::string_view path) {
  if (path.size() >= 3 && IsLetter(path[0]) && path[1] == ':' && path[2] == '\\') return path.substr(0, 3);
  if (IsPrefixedPath(path)) {
    // \\?\UNC\server\share\ is a share; otherwise the first name (C:,
    // Volume{...}) is the volume, a folder only with the backslash after it.
    if (StartsWithNoCase(path.substr(4), "UNC\\")) return RootThrough(path, ShareEnd(path, 8));
    const std::size_t cut = path.find('\\', 4);
    if (cut == npos || cut == 4) return {};
    return path.substr(0, cut + 1);
  }
  if (path.size() < 3 || path[0] != '\\' || path[1] != '\\' || path[2] == '\\') return {};
  return RootThrough(path, ShareEnd(path, 2));
}

bool IsFullPath(std::string_view path) { return !PathRoot(path).empty(); }

bool IsPathRoot(std::string_view path) {
  const std::string_view root = PathRoot(path);
  return !root.empty() && WithoutTrailingBackslashes(path).size() <= WithoutTrailingBackslashes(root).size();
}

std::string ComparablePath(std::string_view path) {
  std::string ordinary;
  if (IsPrefixedPath(path) && StartsWithNoCase(path.substr(4), "UNC\\"))
    ordinary = "\\\\" + std::string(path.substr(8));
  else if (IsPrefixedPath(path) && path.size() >= 7 && IsLetter(path[4]) && path[5] == ':' && path[6] == '\\')
    ordinary = path.substr(4);
  else
    ordinary = path;
  return ToLower(WithoutTrailingBackslashes(CollapseBackslashes(ordinary)));
}

std::string CollapseBackslashes(std::string_view path) {
  std::size_t lead = 0;
  while (lead < path.size() && path[lead] == '\\') ++lead;
  // Two or more that begin a path, followed by a name, are a share's (or a
  // prefixed path's) two.
  std::string result = lead >= 2 && lead < path.size() ? "\\\\" : lead > 0 ? "\\" : "";
  result.reserve(path.size());
  for (char c : path.substr(lead))
    if (c != '\\' || result.empty() || result.back() != '\\') result += c;
  return result;
}

std::string NormaliseTargetFolder(std::string_view folder) {
  std::string path(folder);
  path += '\\';
  return CollapseBackslashes(path);
}

std::vector<std::string> NamesEndingInDotOrBlank(std::string_view path) {
  const std::string_view rest = path.substr(PathRoot(path).size());
  std::vector<std::string> names;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= rest.size(); ++i) {
    if (i < rest.size() && rest[i] != '\\' && rest[i] != '/') continue;
    const std::string_view name = rest.substr(start, i - start);
    if (!name.empty() && name != "." && name != ".." && (name.back() == '.' || name.back() == ' '))
      names.emplace_back(name);
    start = i + 1;
  }
  return names;
}

std::size_t PathLength(std::string_view path) { return Utf8ToUtf16(path).size(); }

bool FitsMaxPath(std::string_view path) { return PathLength(path) <= kMaxPathLength; }

std::string ShortcutsRoot(std::string_view desktop, bool allUsers) {
  std::string root(desktop);
  if (allUsers) root += "-";
  root += "Microsoft Dynamics NAV\\";
  return root;
}

std::string ShortcutFolder(std::string_view desktop, bool allUsers, std::string_view instance) {
  std::string folder = ShortcutsRoot(desktop, allUsers);
  folder += instance;
  folder += "\\";
  return folder;
}

std::string NativeProgramFiles(const std::string& programFiles, const std::string& programFilesX86) {
  if (programFiles == programFilesX86 && ContainsNoCase(programFiles, "(x86)"))
    return Trim(ReplaceAllNoCase(programFiles, "(x86)", ""));
  return programFiles;
}

std::string DefaultInstallFolder(const std::string& programFiles, const std::string& programFilesX86) {
  return (programFilesX86.empty() ? programFiles : programFilesX86) + "\\Microsoft Dynamics NAV\\";
}

}  // namespace ferrule
