#include "common/settings.h"

#include "common/text.h"

namespace ferrule {

const std::vector<SettingField>& SettingFields() {
  static const std::vector<SettingField> fields = {
      {"PfxExportPassword", &Settings::pfxExportPassword},
      {"AadApplicationId", &Settings::aadApplicationId},
      {"AadTenantId", &Settings::aadTenantId},
      {"AadSignInUrl", &Settings::aadSignInUrl},
      {"BcApiAudienceUrl", &Settings::bcApiAudienceUrl},
      {"AadAppIdUriBase", &Settings::aadAppIdUriBase},
      {"AadAuthorityUrl", &Settings::aadAuthorityUrl},
      {"HelpSiteUrl", &Settings::helpSiteUrl},
      {"VsCodeDownloadUrl", &Settings::vsCodeDownloadUrl},
      {"AlExtensionId", &Settings::alExtensionId},
      {"LogFolder", &Settings::logFolder},
      {"LogKeep", &Settings::logKeep},
  };
  return fields;
}

int Settings::LogKeepCount() const {
  if (logKeep.empty() || logKeep.size() > 6) return kDefaultLogKeep;
  for (char c : logKeep)
    if (c < '0' || c > '9') return kDefaultLogKeep;
  const int count = std::stoi(logKeep);
  return count >= 1 ? count : kDefaultLogKeep;
}

void Settings::Apply(const std::string& iniText) {
  for (const std::string& raw : Split(iniText, "\n")) {
    const std::string line = TrimWhite(raw);
    if (line.empty() || line[0] == ';' || line[0] == '#' || line[0] == '[') continue;
    const std::size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    const std::string name = TrimWhite(line.substr(0, eq));
    for (const SettingField& field : SettingFields())
      if (EqualsNoCase(name, field.name)) this->*field.value = TrimWhite(line.substr(eq + 1));
  }
}

}  // namespace ferrule
