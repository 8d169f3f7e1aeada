// Choosing the installation media: a folder, or an ISO image we mount.
#pragma once

#include <string>

#include "shell/app.h"

namespace ferrule {

std::string MountScript(const std::string& quotedImagePath);
std::string DismountScript(const std::string& quotedImagePath);

// The drive of the mount output's last "driveletter=" line, as "X:\"; "" when none.
std::string DriveFromMountOutput(const std::string& line, const std::string& current);

void OnChooseMediaFolder(App& app);
void OnChooseIso(App& app);
// Dismounts an image whose single quotes are doubled already.
void DismountImage(App& app, const std::string& quotedImagePath);

}  // namespace ferrule
