// File indexes (list strings of paths) and the machine's installed products.
#pragma once

#include <string>

#include "sysaccess/host.h"

namespace ferrule {

// Every file below folder that matches pattern, as a list string; options
// containing "/S" search the subfolders too (a folder's files come first).
std::string IndexFolder(Host& host, const std::string& folder, const std::string& pattern,
                        const std::string& options);

// The first item of list that contains name (case-blind), or with all every
// such item followed by separator. Logs name + " not found" when none does.
std::string FindInIndex(Host& host, const std::string& list, const std::string& name, const std::string& separator,
                        bool all);

// "DisplayName,DisplayVersion|" for every Uninstall entry that matches.
std::string ListInstalledProducts(Host& host, const std::string& nameFilter, const std::string& versionPrefix,
                                  bool view64);

}  // namespace ferrule
