// Product users and the database access of the server's service account.
#pragma once

#include <optional>
#include <string>

#include "product/request.h"
#include "sql/databasename.h"
#include "sysaccess/result.h"

namespace ferrule {

// How the product's user tables are laid out in a database, by its version
// (databaseversionno) read as a number: no product tables below 120, a
// Windows Login table below 70000 (release 6 and before), from then on a
// User table whose columns grew at 70730 and at 80190.
enum class UserLayout { None, WindowsLogin, User2013, User2013R2, User2015 };
UserLayout UserLayoutOf(const std::string& version);
// The table that holds the users of a layout: "Windows Login", "User", or "".
std::string UserTableOf(UserLayout layout);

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
// The direct rows of a new product user in one of the User-table layouts.
std::string NewUserStatements(const DatabaseName& database, UserLayout layout, const std::string& userId,
                              const std::string& account, const std::string& sid);

// The Databases tab's "Add Windows user" and "Delete all users", on the
// database the request names (the installation ID's when it names none).
CheckResult AddWindowsUserToDatabase(Host& host, const Request& request);
CheckResult DeleteAllUsersOfDatabase(Host& host, const Request& request);

}  // namespace ferrule
