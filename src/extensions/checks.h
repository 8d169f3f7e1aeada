// What the extension commands leave behind, as the product's cmdlets and
// Visual Studio Code report it afterwards.
#pragma once

#include <string>
#include <vector>

#include "sql/batch.h"
#include "sysaccess/result.h"

namespace ferrule {

// The scripts the checks run with the product's management module.
std::string LicenceInformationScript(const std::string& instance);
// Lists the apps of the instance named by the environment variable.
inline constexpr char kServerInstanceVariable[] = "FERRULE_SERVER_INSTANCE";
std::string AppListScript();

// An output line of PowerShell that belongs to an error record as the
// console host prints it.
bool IsPsErrorLine(const std::string& line);

// The licence the instance reports holds the first line of the licence file.
CheckResult CheckLicence(Host& host, const SqlTarget& target, const std::string& installationId,
                         const std::string& instance, const std::string& licenceFile);
// The apps the instance reports installed for its tenant.
CheckResult CheckAppsInstalled(Host& host, const SqlTarget& target, const std::string& installationId,
                               const std::string& instance);
// code is found and lists the extension.
CheckResult CheckVsCodeExtension(Host& host, const std::string& nativeProgramFiles, const std::string& extension);

}  // namespace ferrule
