// The media's language packs: one folder per language below "installers",
// each with the same parts as the media's own program folders.
#pragma once

#include <string>

#include "product/media.h"
#include "sysaccess/host.h"

namespace ferrule {

// Copies one part of every language pack into target: the folder
// <source>installers\<language>\<part>\Microsoft Dynamics NAV\<release>\<program>,
// where release is the media's major version and subversion written one
// after the other ("110"). With logged, each copy is named in the log first.
void CopyLanguagePacks(Host& host, const Media& media, const std::string& part, const std::string& program,
                       const std::string& target, bool logged);

}  // namespace ferrule
