// The extended stored procedures through which the Classic client looks up
// Windows users and groups on the SQL Server.
#pragma once

#include <string>
#include <vector>

#include "product/request.h"
#include "sql/batch.h"
#include "sysaccess/result.h"

namespace ferrule {

// "_X64" when the platform record of xp_msver's records names a 64-bit
// platform, else ""; logs what it finds.
std::string ExtendedProcWidthSuffix(Host& host, const SqlTable& msver);

// Where the library goes below SQL Server's program folder, with one
// trailing backslash.
std::string ExtendedProcTargetFolder(const std::string& sqlProgramFolder);

// The three batches that (re)register one procedure, in running order.
std::vector<std::string> RegisterExtendedProcBatches(const std::string& name, const std::string& library);

// Copies the library of the server's width from the media next to the
// server and registers both procedures in it; the library's path there, ""
// when it could not be copied.
std::string InstallExtendedProcedures(Host& host, const SqlTarget& target, const Media& media);
// Drops, adds and grants one procedure; each batch on its own.
void RegisterExtendedProc(Host& host, const SqlTarget& target, const std::string& name, const std::string& library);

// "Install Extended Stored Procedures".
CheckResult InstallExtendedStoredProcedures(Host& host, const Request& request);

}  // namespace ferrule
