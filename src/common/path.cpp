#include "common/path.h"

#include "common/text.h"

namespace ferrule {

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

std::string CollapseBackslashes(std::string_view path) {
  // A share's path (\\server\share, \\?\C:\...) begins with two.
  const bool share = path.size() > 2 && path[0] == '\\' && path[1] == '\\' && path[2] != '\\';
  std::string result = share ? "\\\\" : "";
  result.reserve(path.size());
  for (char c : path.substr(share ? 2 : 0))
    if (c != '\\' || result.empty() || result.back() != '\\') result += c;
  return result;
}

std::string NormaliseTargetFolder(std::string_view folder) {
  std::string path(folder);
  path += '\\';
  return CollapseBackslashes(path);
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
