// Putting files in place: folders, shell copies and desktop shortcuts; the
// folders of the machine the program's own files go to.
#pragma once

#include <string>

#include "sysaccess/host.h"

namespace ferrule {

// Creates the folder and every missing one above it; true when it exists afterwards.
bool CreateFolderPath(Host& host, const std::string& path);

// Copies the source folder into the destination folder (which ends with a
// backslash) through the Windows shell.
void CopyFolder(Host& host, const std::string& source, const std::string& destination);

// Deletes the folder with everything in it, read-only files included.
// Directory links inside are removed, never entered. True when it is gone.
bool DeleteFolderTree(Host& host, const std::string& folder);

// The shortcuts and copies are made by scripts that Windows Script Host
// reads in the ANSI code page: a value that goes into one (a shortcut's
// folder, its arguments) and holds characters that code page lacks would
// name another file. Refused with a log line naming the characters, before
// the command makes anything.
bool ScriptHostTakes(Host& host, const std::string& what, const std::string& value);

// Makes a .lnk through the Windows Script Host.
void CreateShortcut(Host& host, const std::string& target, const std::string& linkPath, const std::string& arguments,
                    const std::string& description, const std::string& workingFolder);

// The folder of the running executable, ending in a backslash.
std::string StartFolder(Host& host);
// A shell folder, trimmed, with one trailing backslash.
std::string SpecialFolder(Host& host, ShellFolder folder);

}  // namespace ferrule
