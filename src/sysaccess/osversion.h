// What a Windows version can do, as the program asks it.
#pragma once

#include "platform/platform.h"

namespace ferrule {

// Windows 8 / Server 2012 (6.2) and every later or unknown version: it mounts ISO images.
inline bool HasIsoSupport(const OsVersion& w) { return w.major > 6 || (w.major == 6 && w.minor >= 2) || w.major == 0; }

// Windows 11 and later: 10.0 from build 22000, or any version above 10.0.
inline bool IsWindows11OrLater(const OsVersion& w) {
  return w.major != 10 ? w.major > 10 : w.minor > 0 || w.build >= 22000;
}

}  // namespace ferrule
