// The extended stored procedures through which the Classic client looks up
// Windows users and groups on the SQL Server.
#pragma once

#include <string>
#include <vector>

#include "shell/app.h"
#include "sql/batch.h"

namespace ferrule {

// "_X64" when the platform record of xp_msver's records names a 64-bit
// platform, else ""; logs what it finds.
std::string ExtendedProcWidthSuffix(Host& host, const SqlTable& msver);

// Where the library goes below SQL Server's program folder, with one
// trailing backslash.
std::string ExtendedProcTargetFolder(const std::string& sqlProgramFolder);

// The three batches that (re)register one procedure, in running order.
std::vector<std::string> RegisterExtendedProcBatches(const std::string& name, const std::string& library);

// Copies the library of the server's width next to the server and registers
// both procedures in it; the library's path there, "" when it could not be
// copied. Runs inside the caller's busy state.
std::string InstallExtendedProcedures(App& app);
// Drops, adds and grants one procedure; each batch on its own.
void RegisterExtendedProc(App& app, const std::string& name, const std::string& library);

// "Install Extended Stored Procedures".
void OnInstallExtendedProcedures(App& app);

}  // namespace ferrule
