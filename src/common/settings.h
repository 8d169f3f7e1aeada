// Settings: values that identify outside services or protect temporary files,
// and where the activity log is kept. Read from ferrule.ini beside the
// executable; a missing file or key keeps the built-in default.
#pragma once

#include <string>
#include <vector>

namespace ferrule {

struct Settings {
  std::string pfxExportPassword = "9073";
  // The web client's Azure AD authority and help site: scheme and host, no trailing slash.
  std::string aadAuthorityUrl = "https://login.microsoftonline.com";
  std::string helpSiteUrl = "https://learn.microsoft.com";

  // Azure AD sign-in of server instances with the credential type
  // AccessControlService. The application and tenant are the customer's own:
  // the all-zero GUIDs stand until ferrule.ini names them. No value ends with "/".
  std::string aadApplicationId = "00000000-0000-0000-0000-000000000000";
  std::string aadTenantId = "00000000-0000-0000-0000-000000000000";
  std::string aadSignInUrl = "https://login.windows.net";
  std::string bcApiAudienceUrl = "https://api.businesscentral.dynamics.com";
  std::string aadAppIdUriBase = "https://yourdomain.onmicrosoft.com";
  // The Visual Studio Code installer for Windows, and the AL extension it gets.
  std::string vsCodeDownloadUrl = "https://go.microsoft.com/fwlink/?Linkid=852157";
  std::string alExtensionId = "ms-dynamics-smb.al";

  // The folder the activity log of every connect sequence is kept in, its
  // environment variables expanded when it is used; empty keeps no file.
  std::string logFolder = "%ProgramData%\\Ferrule\\Logs";
  // How many of those files stay: a whole number from 1; anything else is read as the default.
  std::string logKeep = "50";
  static constexpr int kDefaultLogKeep = 50;
  int LogKeepCount() const;

  // Lines "Name=Value" (a [section] header and ; comments are passed over);
  // names compare without regard to case.
  void Apply(const std::string& iniText);
};

// Every setting by the name ferrule.ini gives it.
struct SettingField {
  const char* name;
  std::string Settings::*value;
};
const std::vector<SettingField>& SettingFields();

}  // namespace ferrule
