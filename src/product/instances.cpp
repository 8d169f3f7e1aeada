#include "product/instances.h"

#include "common/path.h"
#include "common/text.h"
#include "sysaccess/folders.h"

namespace ferrule {

namespace {

bool Allowed(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}

}  // namespace

std::string CredentialSuffix(const std::string& credentialType) {
  if (credentialType == "UserName") return "_UN";
  if (credentialType == "NavUserPassword") return "_UP";
  if (credentialType == "AccessControlService") return "_AAD";
  return "";
}

std::string SanitizeInstanceName(const std::string& installationId) {
  // One "_" for each character, also for a letter that takes several bytes.
  std::string text;
  for (std::size_t i = 0; i < installationId.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(installationId[i]);
    text += Allowed(static_cast<char>(c)) ? static_cast<char>(c) : '_';
    if (c >= 0xC0)
      while (i + 1 < installationId.size() && (static_cast<unsigned char>(installationId[i + 1]) & 0xC0) == 0x80) ++i;
  }
  return text;
}

std::string MakeInstanceName(Host& host, const std::string& installationId, const std::string& credentialType,
                             Answer shorten) {
  const std::string suffix = CredentialSuffix(credentialType);
  const std::string text = SanitizeInstanceName(installationId) + suffix;
  if (text.size() <= 30) return text;
  const std::string shortForm = text.substr(0, 30 - suffix.size()) + suffix;
  const MsgAnswer answer = AskUser(
      host, shorten, "Name to long",
      "The name of the service " + text + " is " + std::to_string(text.size()) +
          " characters long. The maximum length is 30. Do you want the name to be shortened to " + ToUpper(shortForm) +
          "? If you choose not to, there are no guaranties everything will work. If you choose cancel, the operation "
          "will be aborted.",
      MsgButtons::YesNoCancel, MsgIcon::Warning);
  if (answer == MsgAnswer::Yes) return shortForm;
  if (answer == MsgAnswer::No) return text;
  return "";
}

std::vector<std::string> InstanceNamesOfId(const std::string& installationId) {
  const std::string stem = SanitizeInstanceName(installationId);
  std::vector<std::string> names;
  for (const std::string suffix : {"", "_UN", "_UP", "_AAD"}) {
    names.push_back(stem + suffix);
    if (names.back().size() > 30) names.push_back(stem.substr(0, 30 - suffix.size()) + suffix);
  }
  return names;
}

std::vector<std::string> InstanceServiceNames(int majorVersion, const std::string& name) {
  std::vector<std::string> names{ServerServiceName(name)};
  if (majorVersion == 6) names.push_back(kWebServicesPrefix + name);
  return names;
}

bool IsServiceOfInstance(const std::string& serviceName, const std::string& name) {
  return EqualsNoCase(serviceName, name) || EqualsNoCase(serviceName, ServerServiceName(name));
}

std::string InstanceNameOf(const std::string& name) {
  const std::size_t dollar = name.find('$');
  if (dollar == std::string::npos || !StartsWithNoCase(name, "MicrosoftDynamicsNAV")) return name;
  return name.substr(dollar + 1);
}

std::string InstanceShortcutFolder(Host& host, bool allUsers, const std::string& installationId,
                                   const std::string& credentialType) {
  return ShortcutFolder(SpecialFolder(host, allUsers ? ShellFolder::CommonDesktop : ShellFolder::Desktop), allUsers,
                        installationId + CredentialSuffix(credentialType));
}

}  // namespace ferrule
