// Putting files in place: folders, shell copies and desktop shortcuts.
#pragma once

#include <string>

#include "shell/app.h"

namespace ferrule {

// Creates the folder and every missing one above it; true when it exists afterwards.
bool CreateFolderPath(App& app, const std::string& path);

// Copies the source folder into the destination folder (which ends with a
// backslash) through the Windows shell.
void CopyFolder(App& app, const std::string& source, const std::string& destination);

// Deletes the folder with everything in it, read-only files included.
// Directory links inside are removed, never entered. True when it is gone.
bool DeleteFolderTree(App& app, const std::string& folder);

// Makes a .lnk through the Windows Script Host.
void CreateShortcut(App& app, const std::string& target, const std::string& linkPath, const std::string& arguments,
                    const std::string& description, const std::string& workingFolder);

}  // namespace ferrule
