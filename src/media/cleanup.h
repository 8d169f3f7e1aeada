// What a run leaves behind goes at its end: the copies of backups it made
// where SQL Server reads them, and the image it mounted.
#pragma once

#include <string>
#include <vector>

#include "sysaccess/host.h"

namespace ferrule {

// Deletes each copy (logged first; one that is gone already is no error),
// then dismounts the image when there is one (its single quotes doubled).
void CleanUpAfterRun(Host& host, const std::vector<std::string>& copies, const std::string& mountedImagePath);

}  // namespace ferrule
