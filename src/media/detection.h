// Indexing the media and detecting the product release on them.
#pragma once

#include <string>

#include "product/request.h"

namespace ferrule {

// Indexes the media at media.source, finds the product's release on them,
// its languages and the folder it installs into, tells the user whether that
// release is installed, and writes the setup configuration for it (pointed
// at the request's SQL Server). Media without the product come back without
// a source; what was known before of other media stays.
Media ReadMedia(Host& host, const Request& request, Media media);

// The installed version of the product under the media's folder name whose
// version starts with version ("14.0"); "" when none is installed.
std::string InstalledVersion(Host& host, const Media& media, const std::string& version, bool view64);

}  // namespace ferrule
