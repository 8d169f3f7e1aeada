#include "producttables.h"

#include <map>

#include "text.h"

namespace sim {

namespace {

// The generations of the product's user tables. Before release 7 a Windows
// user is a login row with its roles; from 7 on a user row with its SID, its
// permissions in Access Control and its settings in tables of their own.
// Within release 7 and after, columns came with later releases: the
// authentication e-mail and object ID from 70730 on, the contact e-mail and
// the extension-aware Access Control (Scope, App ID) from 80190 on. The
// Windows Login table of the old generation stays until Business Central 14.
constexpr long kRelease7 = 70000;
constexpr long kAuthenticationEmail = 70730;
constexpr long kContactEmail = 80190;
constexpr long kBusinessCentral14 = 140000;

std::vector<std::string> Columns(std::initializer_list<const char*> names) {
  return std::vector<std::string>(names.begin(), names.end());
}

}  // namespace

std::vector<DbTable> ProductTables(long version) {
  std::vector<DbTable> tables;
  if (version <= 0) return tables;
  if (version < kRelease7) {
    tables.push_back({"Windows Login", Columns({"SID"})});
    tables.push_back({"Windows Access Control", Columns({"Login SID", "Role ID", "Company Name"})});
    tables.push_back({"User", Columns({"User ID", "Password", "Name", "Expiration Date"})});
    tables.push_back({"Object Tracking", Columns({"Object Type", "Object ID", "Change Type"})});
    return tables;
  }
  DbTable user{"User", Columns({"User Security ID", "User Name", "Full Name", "State", "Expiry Date",
                                "Windows Security ID", "Change Password", "License Type"})};
  DbTable access{"Access Control", Columns({"User Security ID", "Role ID", "Company Name"})};
  DbTable property{"User Property", Columns({"User Security ID", "Password", "Name Identifier", "Authentication Key",
                                             "WebServices Key", "WebServices Key Expiry Date"})};
  if (version >= kAuthenticationEmail) {
    user.columns.push_back("Authentication Email");
    property.columns.push_back("Authentication Object ID");
  }
  if (version >= kContactEmail) {
    user.columns.push_back("Contact Email");
    access.columns.push_back("Scope");
    access.columns.push_back("App ID");
  }
  tables.push_back(user);
  tables.push_back(access);
  tables.push_back(property);
  tables.push_back({"Page Data Personalization", Columns({"User SID", "Object Type", "Object ID", "Personalization ID",
                                                          "ValueID", "Date", "Time"})});
  tables.push_back({"User Default Style Sheet", Columns({"User ID", "Object Type", "Object ID", "Program ID",
                                                         "Style Sheet ID"})});
  tables.push_back({"User Metadata", Columns({"User SID", "Page ID", "Description", "Date", "Time",
                                              "Personalization ID", "Page Metadata Delta"})});
  tables.push_back({"User Personalization", Columns({"User SID", "Profile ID", "Language ID", "Company",
                                                     "Debugger Break On Error", "Debugger Break On Rec Changes",
                                                     "Debugger Skip System Triggers", "Locale ID", "Time Zone"})});
  tables.push_back({"Server Instance", Columns({"Server Instance ID", "Service Name", "Server Computer Name",
                                                "Last Active", "Server Instance Name", "Server Port",
                                                "Management Port", "Status"})});
  tables.push_back({"Object Tracking", Columns({"Object Type", "Object ID", "Change Type"})});
  if (version < kBusinessCentral14) tables.push_back({"Windows Login", Columns({"SID"})});
  return tables;
}

Column ProductColumn(const std::string& name) {
  // uniqueidentifier 36, datetime 23, int 11, tinyint 3, nvarchar(n) n.
  static const std::map<std::string, std::pair<size_t, bool>> kTypes = {
      {"databaseversionno", {11, true}},
      {"user security id", {36, false}},      {"user sid", {36, false}},
      {"app id", {36, false}},                {"style sheet id", {36, false}},
      {"windows security id", {119, false}},  {"sid", {119, false}},
      {"login sid", {119, false}},            {"user name", {50, false}},
      {"full name", {80, false}},             {"user id", {50, false}},
      {"role id", {20, false}},               {"company name", {30, false}},
      {"company", {30, false}},               {"name", {30, false}},
      {"password", {80, false}},              {"authentication key", {80, false}},
      {"webservices key", {80, false}},       {"authentication object id", {80, false}},
      {"authentication email", {250, false}}, {"contact email", {250, false}},
      {"name identifier", {250, false}},      {"service name", {60, false}},
      {"personalization id", {40, false}},    {"profile id", {30, false}},
      {"expiry date", {23, false}},           {"expiration date", {23, false}},
      {"webservices key expiry date", {23, false}}, {"last active", {23, false}},
      {"date", {23, false}},                  {"time", {23, false}},
      {"state", {11, true}},                  {"license type", {11, true}},
      {"change password", {3, true}},         {"scope", {11, true}},
      {"server instance id", {11, true}},     {"server port", {11, true}},
      {"management port", {11, true}},        {"status", {11, true}},
      {"object type", {11, true}},            {"object id", {11, true}},
      {"change type", {11, true}},            {"page id", {11, true}},
      {"valueid", {11, true}},                {"language id", {11, true}},
      {"locale id", {11, true}},
  };
  auto it = kTypes.find(Lower(name));
  if (it == kTypes.end()) return {name, 250, false};
  return {name, it->second.first, it->second.second};
}

}  // namespace sim
