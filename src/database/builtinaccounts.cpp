#include "database/builtinaccounts.h"

#include "common/quote.h"

namespace ferrule {

namespace {

// @account holds the account's name in the machine's language, @login the
// same as a quoted name, for the statements after them in the batch. EXEC
// takes literals and variables only, so a statement that names the login is
// put together from them.
std::string Declare(const char* sid) {
  return "declare @account sysname = " + SqlAccountNameOfSid(sid) +
         "|declare @login nvarchar(300) = QUOTENAME(@account)|";
}

}  // namespace

std::string AddAccountAsOwnerBatch(const DatabaseName& database, const char* sid) {
  return "use " + database.identifier() + "|" + Declare(sid) + "EXEC sp_addrolemember 'db_owner', @account|go";
}

std::string LetAccountConnectBatch(const DatabaseName& database, const char* sid) {
  return "use " + database.identifier() + "|GO|" + Declare(sid) + "exec (N'Grant connect to ' + @login)|GO";
}

std::string AddAccountAsSysadminBatch(const char* sid) {
  return Declare(sid) + "EXEC master..sp_addsrvrolemember @account,'sysadmin'|go";
}

std::string ServiceLoginBatch(const DatabaseName& database, const char* sid) {
  const std::string use = "USE " + database.identifier() + "|" + Declare(sid);
  return "USE MASTER|" + Declare(sid) + "exec (N'CREATE LOGIN ' + @login + N' FROM WINDOWS;')|go|" + use +
         "exec (N'create user ' + @login + N' For login ' + @login + N';')|go|" + use +
         "exec (N'CREATE SCHEMA [$ndo$navlistener] AUTHORIZATION ' + @login + N';')|go|" + use +
         "exec (N'ALTER USER ' + @login + N' With DEFAULT_SCHEMA = [$ndo$navlistener]; "
         "GRANT Select ON [Object Tracking] To ' + @login + N';')|GO";
}

}  // namespace ferrule
