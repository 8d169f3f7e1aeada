#include "services/requests.h"

#include "common/text.h"
#include "shell/layout.h"

namespace ferrule {

namespace {
bool Allowed(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}
}  // namespace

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

std::string MakeInstanceName(App& app, const std::string& credentialSuffix) {
  const std::string text = SanitizeInstanceName(app.p.ui.GetText(kInstallationId)) + credentialSuffix;
  if (text.size() <= 30) return text;
  const std::string shortForm = text.substr(0, 30 - credentialSuffix.size()) + credentialSuffix;
  const MsgAnswer answer = app.p.ui.MessageBox(
      "Name to long",
      "The name of the service " + text + " is " + std::to_string(text.size()) +
          " characters long. The maximum length is 30. Do you want the name to be shortened to " + ToUpper(shortForm) +
          "? If you choose not to, there are no guaranties everything will work. If you choose cancel, the operation "
          "will be aborted.",
      MsgButtons::YesNoCancel, MsgIcon::Warning);
  if (answer == MsgAnswer::Yes) return shortForm;
  if (answer == MsgAnswer::No) return text;
  return "";
}

}  // namespace ferrule
