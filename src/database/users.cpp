#include "database/users.h"

namespace ferrule {

// Filled in with the user provisioning.
void AddWindowsUser(App&, const std::string&) {}
void DeleteAllUsers(App&, const std::string&) {}
void GrantServiceAccountAccess(App&, const std::string&) {}
std::string LookupAccount(App&, const std::string&) { return ""; }
std::string NewGuidText(App& app) {
  std::string bytes = app.p.sys.RandomBytes(16);
  if (bytes.size() != 16) return "";
  bytes[6] = static_cast<char>((bytes[6] & 0x0F) | 0x40);  // version 4
  bytes[8] = static_cast<char>((bytes[8] & 0x3F) | 0x80);  // RFC 4122 variant
  static const char kHex[] = "0123456789ABCDEF";
  std::string text;
  for (int i = 0; i < 16; ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) text += '-';
    const auto b = static_cast<unsigned char>(bytes[i]);
    text += kHex[b >> 4];
    text += kHex[b & 0x0F];
  }
  return text;
}
void OnAddWindowsUser(App&) {}
void OnDeleteAllUsers(App&) {}

}  // namespace ferrule
