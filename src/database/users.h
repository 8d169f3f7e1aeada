// Product users and the database access of the server's service account.
#pragma once

#include <optional>
#include <string>

#include "product/request.h"
#include "sql/databasename.h"
#include "sysaccess/result.h"

namespace ferrule {

// Where a user command left its users, for the check that follows it.
struct UsersOfDatabase {
  std::optional<DatabaseName> database;  // nothing when the name was refused
  std::string account, sid;              // the user added
  std::string userTable;                 // "User", "Windows Login", or "" (no product version)
};

// The current account, NETWORK SERVICE and SUPER rights for the database:
// by the product's cmdlets where its management module is found, else
// directly in the layout of the database version.
UsersOfDatabase AddWindowsUser(Host& host, const SqlTarget& target, const std::string& database);
// Every product user of the database.
UsersOfDatabase DeleteAllUsers(Host& host, const SqlTarget& target, const std::string& database);
// Login, user and listener schema of NETWORK SERVICE in the database; the
// name as the user typed it is checked first.
void GrantServiceAccountAccess(Host& host, const SqlTarget& target, const DatabaseName& database);
void GrantServiceAccountAccess(Host& host, const SqlTarget& target, const std::string& database);
// "USE [db]|select databaseversionno from [$ndo$dbproperty]|go|"
std::string VersionQueryBatch(const DatabaseName& database);
// The direct rows of a new product user in the User-table layout the
// database version (a records text such as "80190|~") selects.
std::string NewUserStatements(const DatabaseName& database, const std::string& version, const std::string& userId,
                              const std::string& account, const std::string& sid);

// The Databases tab's "Add Windows user" and "Delete all users", on the
// database the request names (the installation ID's when it names none).
CheckResult AddWindowsUserToDatabase(Host& host, const Request& request);
CheckResult DeleteAllUsersOfDatabase(Host& host, const Request& request);

}  // namespace ferrule
