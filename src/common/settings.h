// Settings: values that identify outside services or protect temporary files.
// Read from ferrule.ini beside the executable; a missing file or key keeps
// the built-in default.
#pragma once

#include <map>
#include <string>

namespace ferrule {

struct Settings {
  std::string pfxExportPassword = "9073";
  // Azure AD sign-in of a server instance and its web client.
  std::string aadApplicationId = "00000000-0000-0000-0000-000000000000";
  std::string aadTenantId = "00000000-0000-0000-0000-000000000000";
  // Scheme and host, no trailing slash.
  std::string aadAuthorityUrl = "https://login.microsoftonline.com";
  std::string helpSiteUrl = "https://learn.microsoft.com";

  // Lines "Name=Value" (a [section] header and ; comments are passed over);
  // names compare without regard to case.
  void Apply(const std::string& iniText);
};

}  // namespace ferrule
