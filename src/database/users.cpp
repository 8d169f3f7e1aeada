#include "database/users.h"

namespace ferrule {

// Filled in with the user provisioning.
void AddWindowsUser(App&, const std::string&) {}
void DeleteAllUsers(App&, const std::string&) {}
void GrantServiceAccountAccess(App&, const std::string&) {}
std::string LookupAccount(App&, const std::string&) { return ""; }
std::string NewGuidText(App&) { return ""; }
void OnAddWindowsUser(App&) {}
void OnDeleteAllUsers(App&) {}

}  // namespace ferrule
