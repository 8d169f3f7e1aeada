// Indexing the media and detecting the product release on them.
#pragma once

#include <string>

#include "shell/app.h"

namespace ferrule {

// The whole number at the start of the n-th "."-separated field (0 when none).
int VersionField(const std::string& version, int n);

// Index, key file and version, languages, install-into folder, credential
// types, the installed-version check and the default installation ID.
void RunMediaSteps(App& app);

// The installed version of the product under the media's folder name whose
// version starts with version ("14.0"); "" when none is installed.
std::string InstalledVersion(App& app, const std::string& version, bool view64);

}  // namespace ferrule
