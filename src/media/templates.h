// The setup configuration templates built into the program, one per product release.
#pragma once

#include <string>
#include <string_view>

namespace ferrule {

// The bytes of the template for a release: 6 for any 6.x, 7.0 or 7.1 by subversion,
// 8 to 11 and 13 to 23 by major version. Empty for any other release.
std::string_view SetupTemplate(int majorVersion, int subVersion);

// The name of that template ("6", "7.0", "7.1", "8", ... "23"); "" when there is none.
std::string SetupTemplateName(int majorVersion, int subVersion);

}  // namespace ferrule
