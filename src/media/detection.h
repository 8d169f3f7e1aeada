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

}  // namespace ferrule
