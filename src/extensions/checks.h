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
// For each package its app as the package names it, then the instance's apps
// for the default tenant: "package|id|name|version" and "app|id|name|version|installed" lines.
std::string AppCheckScript(const std::vector<std::string>& packages);

// The value of a "Name : value" line of a licence or of the report on one
// (the name compared without regard to case or blanks around it); "" when
// there is none.
std::string LicenceField(const std::string& text, const std::string& name);

// The instance reports the licence of the licence file: the serial numbers agree.
CheckResult CheckLicence(Host& host, const SqlTarget& target, const std::string& installationId,
                         const std::string& instance, const std::string& licenceFile);
// The app of each package chosen is installed on the instance for its
// default tenant, in the package's version.
CheckResult CheckAppsInstalled(Host& host, const SqlTarget& target, const std::string& installationId,
                               const std::string& instance, const std::vector<std::string>& packages);
// code is found and lists the extension.
CheckResult CheckVsCodeExtension(Host& host, const std::string& nativeProgramFiles, const std::string& extension);

}  // namespace ferrule
