// Product users and the database access of the server's service account.
#pragma once

#include <optional>
#include <string>

#include "shell/app.h"
#include "sql/databasename.h"

namespace ferrule {

// Where a user command left its users, for the check that follows it.
struct UsersOfDatabase {
  std::optional<DatabaseName> database;  // nothing when the name was refused
  std::string account, sid;              // the user added
  std::string userTable;                 // "User", "Windows Login", or "" (no product version)
};

// The current account, NETWORK SERVICE and SUPER rights for the database
// (the installation ID when empty): by the product's cmdlets where its
// management module is found, else directly in the layout of the database version.
UsersOfDatabase AddWindowsUser(App& app, const std::string& database);
// Every product user of the database (the installation ID when empty).
UsersOfDatabase DeleteAllUsers(App& app, const std::string& database);
// Login, user and listener schema of NETWORK SERVICE in the database; the
// name as the user typed it is checked first.
void GrantServiceAccountAccess(App& app, const DatabaseName& database);
void GrantServiceAccountAccess(App& app, const std::string& database);

// The SID of an account name, or the account name of a SID; "" when unknown.
std::string LookupAccount(App& app, const std::string& accountOrSid);
// What LookupAccount takes from the tool's output file (already decoded):
// lines that hold the argument (case-blind) or nothing are skipped; of the
// others the last one counts, with the text after its first ":", trimmed.
std::string ReadLookupAccountOutput(const std::string& fileText, const std::string& argument);

// A random version 4 GUID: upper-case hexadecimal in groups 8-4-4-4-12, no braces.
std::string NewGuidText(App& app);

// The current Windows account: userdomain\username in upper case.
std::string CurrentAccount(App& app);
// "USE [db]|select databaseversionno from [$ndo$dbproperty]|go|"
std::string VersionQueryBatch(const DatabaseName& database);
// The direct rows of a new product user in the User-table layout the
// database version (a records text such as "80190|~") selects.
std::string NewUserStatements(const DatabaseName& database, const std::string& version, const std::string& userId,
                              const std::string& account, const std::string& sid);

// Databases tab commands for the selected database.
void OnAddWindowsUser(App& app);
void OnDeleteAllUsers(App& app);

}  // namespace ferrule
