// Windows paths as the program composes, checks and compares them: folders
// with or without their closing backslash, a name below a folder, the root a
// full path starts with, and the desktop folders the program's shortcuts go in.
//
// The paths the program meets are a drive's (C:\NAV), a share's
// (\\server\share\NAV: a Desktop redirected to a share, media or an
// installation folder on one), and either of them in the extended form that
// Windows hands over unparsed (\\?\C:\NAV, \\?\UNC\server\share\NAV) or the
// device form (\\.\C:\NAV). The two backslashes a share's or a prefixed path
// begins with are part of its root: no rule here takes one of them away.
//
// Names that end in a dot or a blank ("NAV.", "NAV ") are a trap: Windows
// drops them from the last name of an ordinary path, keeps them in the names
// between and in the extended form, so the same text names one folder when it
// is made and another when it is used. The program makes no such folder and
// takes no such name from the user (NamesEndingInDotOrBlank).
//
// Ordinary paths are MAX_PATH (260 UTF-16 units with the closing null) long at
// most for the programs the program hands them to (the command interpreter,
// the Windows Script Host): a longer one is refused before anything runs. Its
// own file calls take longer paths: the Win32 file layer passes a full path
// that is too long in the extended form, on every machine.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace ferrule {

// The path with every backslash at its end removed ("C:\a\\" gives "C:\a").
// Text to join a name to, not a folder to open: "C:\" gives "C:".
std::string WithoutTrailingBackslashes(std::string_view path);
// The folder ending in exactly one backslash ("C:\a\\" and "C:\a" give "C:\a\").
std::string WithTrailingBackslash(std::string_view folder);
// A name below a folder: one backslash between them, whatever the folder ended in.
std::string JoinPath(std::string_view folder, std::string_view name);

// The root a full path starts with, with the backslash that closes it when the
// path has one: "C:\", "\\server\share\", "\\?\C:\", "\\?\UNC\server\share\",
// "\\.\C:\". Empty for every path that depends on where the program stands or
// is no folder at all: relative ("NAV\x"), drive-relative ("C:NAV"), below the
// current drive's root ("\NAV"), a server without a share ("\\server"), a
// volume device ("\\?\C:"), or written with forward slashes ("C:/NAV").
std::string_view PathRoot(std::string_view path);
// A path with a root: one that names the same folder wherever the program runs.
bool IsFullPath(std::string_view path);
// A full path with nothing below its root (a drive's or a share's root).
bool IsPathRoot(std::string_view path);
// A path in the extended (\\?\) or device (\\.\) form, which only Windows'
// own file functions take: the script host and the command interpreter do not.
bool IsPrefixedPath(std::string_view path);

// A path in the form two paths are compared in: the ordinary form for an
// extended one (\\?\C:\a is C:\a, \\?\UNC\s\h is \\s\h), runs of backslashes
// made one (a share's two kept), no closing backslash, letters in lower case.
std::string ComparablePath(std::string_view path);

// Every run of backslashes made one ("C:\a\\b" gives "C:\a\b"): folder texts
// are joined by hand, and a folder that ends in a backslash gets another.
// A path that begins with two or more keeps two (\\server\share, \\?\C:\...,
// \\.\...): a Desktop redirected to a share is on that share, not on C:\server.
std::string CollapseBackslashes(std::string_view path);
// A target folder with one trailing backslash and no doubled backslashes.
std::string NormaliseTargetFolder(std::string_view folder);

// The names of a path (below its root; a value without a root is names
// throughout) that end in a dot or a blank, in order. "." and ".." are steps,
// not names, and are not listed.
std::vector<std::string> NamesEndingInDotOrBlank(std::string_view path);

// The longest ordinary path, in UTF-16 units: MAX_PATH less the closing null.
inline constexpr std::size_t kMaxPathLength = 259;
// A path's length as Windows counts it: UTF-16 units.
std::size_t PathLength(std::string_view path);
// Whether a path is short enough for programs that take ordinary paths only.
bool FitsMaxPath(std::string_view path);

// The folder that holds the shortcut folders of every instance on a desktop;
// on the desktop of all users its name begins with "-", so that it stays apart
// from the one on the user's own desktop. The desktop ends in a backslash.
std::string ShortcutsRoot(std::string_view desktop, bool allUsers);
// The shortcut folder of one instance, with its closing backslash.
std::string ShortcutFolder(std::string_view desktop, bool allUsers, std::string_view instance);

// The 64-bit Program Files folder, also when a 32-bit process sees "(x86)" twice.
std::string NativeProgramFiles(const std::string& programFiles, const std::string& programFilesX86);

// The folder "Install to" proposes before any media are read.
std::string DefaultInstallFolder(const std::string& programFiles, const std::string& programFilesX86);

}  // namespace ferrule
