#include "common/settings.h"

#include "common/text.h"

namespace ferrule {

void Settings::Apply(const std::string& iniText) {
  const std::map<std::string, std::string*> known = {
      {"pfxexportpassword", &pfxExportPassword},
      {"aadapplicationid", &aadApplicationId},
      {"aadtenantid", &aadTenantId},
      {"aadsigninurl", &aadSignInUrl},
      {"bcapiaudienceurl", &bcApiAudienceUrl},
      {"aadappiduribase", &aadAppIdUriBase},
      {"aadauthorityurl", &aadAuthorityUrl},
      {"helpsiteurl", &helpSiteUrl},
      {"vscodedownloadurl", &vsCodeDownloadUrl},
      {"alextensionid", &alExtensionId},
  };
  for (const std::string& raw : Split(iniText, "\n")) {
    const std::string line = TrimWhite(raw);
    if (line.empty() || line[0] == ';' || line[0] == '#' || line[0] == '[') continue;
    const std::size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    const auto it = known.find(ToLower(TrimWhite(line.substr(0, eq))));
    if (it != known.end()) *it->second = TrimWhite(line.substr(eq + 1));
  }
}

}  // namespace ferrule
