// Putting files in place: folders, shell copies and desktop shortcuts; the
// folders of the machine the program's own files go to.
#pragma once

#include <string>

#include "sysaccess/host.h"

namespace ferrule {

// Creates the folder and every missing one above it, below its root (a
// drive's or a share's); true when it exists afterwards. A path without a
// root, or with a name that ends in a dot or a blank, is not made: logged.
bool CreateFolderPath(Host& host, const std::string& path);

// Copies the source folder into the destination folder (which ends with a
// backslash) through the Windows shell. A path the script host cannot take
// (longer than MAX_PATH, or in the \\?\ form) is refused, named, and nothing runs.
void CopyFolder(Host& host, const std::string& source, const std::string& destination);

// Deletes the folder with everything in it, read-only files included.
// Directory links inside are removed, never entered. True when it is gone.
bool DeleteFolderTree(Host& host, const std::string& folder);

// The shortcuts and copies are made by scripts that Windows Script Host
// reads in the ANSI code page: a value that goes into one as a path or a
// name in a path (a shortcut's folder, an installation ID) and holds
// characters that code page lacks would name another file; one that is
// longer than MAX_PATH or in the \\?\ form the script host cannot take; a
// name that ends in a dot or a blank would name another folder where Windows
// drops them. Refused with a log line naming the characters, the path or the
// names, before the command makes anything.
bool ScriptHostTakes(Host& host, const std::string& what, const std::string& value);

// Makes a .lnk through the Windows Script Host; a link, target or working
// folder the script host cannot take is refused, named, and nothing runs.
void CreateShortcut(Host& host, const std::string& target, const std::string& linkPath, const std::string& arguments,
                    const std::string& description, const std::string& workingFolder);

// The folder of the running executable, ending in a backslash.
std::string StartFolder(Host& host);
// A shell folder, trimmed, with one trailing backslash.
std::string SpecialFolder(Host& host, ShellFolder folder);

}  // namespace ferrule
