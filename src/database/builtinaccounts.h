// Batches that give Windows' built-in accounts (the system account, the
// Network Service) rights in SQL Server. Windows names those accounts in its
// own language (NT AUTHORITY\SYSTEM, NT-AUTORITÄT\SYSTEM): each batch asks
// the server's machine for the name of the account's security identifier.
#pragma once

#include <string>

#include "sql/databasename.h"

namespace ferrule {

// The account becomes a member of db_owner (and a user, when it is none).
std::string AddAccountAsOwnerBatch(const DatabaseName& database, const char* sid);
// The account may connect to the database.
std::string LetAccountConnectBatch(const DatabaseName& database, const char* sid);
// The account becomes a system administrator of the server.
std::string AddAccountAsSysadminBatch(const char* sid);
// The account's login, its user in the database, the product's listener
// schema owned by it as its default schema, and reading the product's
// Object Tracking table.
std::string ServiceLoginBatch(const DatabaseName& database, const char* sid);

}  // namespace ferrule
