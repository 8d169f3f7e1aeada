// Windows paths as the program composes them: folders with or without their
// closing backslash, a name below a folder, and the desktop folders the
// program's shortcuts go in.
#pragma once

#include <string>
#include <string_view>

namespace ferrule {

// The path with every backslash at its end removed ("C:\a\\" gives "C:\a").
std::string WithoutTrailingBackslashes(std::string_view path);
// The folder ending in exactly one backslash ("C:\a\\" and "C:\a" give "C:\a\").
std::string WithTrailingBackslash(std::string_view folder);
// A name below a folder: one backslash between them, whatever the folder ended in.
std::string JoinPath(std::string_view folder, std::string_view name);

// The folder that holds the shortcut folders of every instance on a desktop;
// on the desktop of all users its name begins with "-", so that it stays apart
// from the one on the user's own desktop. The desktop ends in a backslash.
std::string ShortcutsRoot(std::string_view desktop, bool allUsers);
// The shortcut folder of one instance, with its closing backslash.
std::string ShortcutFolder(std::string_view desktop, bool allUsers, std::string_view instance);

// Every run of backslashes made one ("C:\a\\b" gives "C:\a\b"): folder texts
// are joined by hand, and a folder that ends in a backslash gets another.
// The two that begin a share's path (\\server\share, \\?\C:\...) stay two:
// a Desktop redirected to a share is on that share, not on C:\server.
std::string CollapseBackslashes(std::string_view path);
// A target folder with one trailing backslash and no doubled backslashes.
std::string NormaliseTargetFolder(std::string_view folder);

// The 64-bit Program Files folder, also when a 32-bit process sees "(x86)" twice.
std::string NativeProgramFiles(const std::string& programFiles, const std::string& programFilesX86);

// The folder "Install to" proposes before any media are read.
std::string DefaultInstallFolder(const std::string& programFiles, const std::string& programFilesX86);

}  // namespace ferrule
