// The played sqlcmd: a connection to one server of the state, and the rules
// that answer the batches sent over it.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "sqlout.h"
#include "sqlstate.h"
#include "sqltokens.h"

namespace sim {

// One sqlcmd call after a successful login.
struct SqlSession {
  SqlState& state;
  Server& server;
  std::string serverName;  // as @@SERVERNAME: COMPUTER, COMPUTER\INSTANCE or the network name
  std::string login;       // the login connected as
  SqlOutput& out;
  bool changed = false;    // the state is written back at the end of the call
  std::string database = "master";  // the current database (USE)
  bool quotedIdentifiers = false;   // SET QUOTED_IDENTIFIER ON (sqlcmd -I)
  bool nocount = false;             // NOCOUNT (the server's user options, SET NOCOUNT): no "(N rows affected)"
  // The group logins the Windows account came in with (sqllogin.h): their
  // server roles are the session's as well.
  std::vector<std::string> groups{};

  // A member of the server role through the login or one of its groups.
  bool IsMemberOf(const std::string& role) const;
  bool IsSysadmin() const { return IsMemberOf("sysadmin"); }
  bool CanCreateDatabases() const { return IsSysadmin() || IsMemberOf("dbcreator"); }
  // HAS_DBACCESS: an online database that the login is a user of, or any
  // online database for a sysadmin.
  bool HasDbAccess(const Database& db) const;
};

// A rule answers the batches whose tokens its pattern matches (sqltokens.h):
// what the server needs to see, in any spacing, case or quoting. accepts,
// when set, checks what the pattern cannot say (the items of a list).
struct SqlRule {
  const char* pattern;
  void (*answer)(SqlSession& session, const SqlMatch& match);
  bool (*accepts)(const SqlMatch& match) = nullptr;
};

// Answers one batch's tokens: as statements the reader knows (sqlparse.h,
// sqlrun.cpp), or else by the first rule that matches them (a leading USE
// switches the database first); false when neither reads it, with reached
// the furthest token any reading got to.
bool AnswerBatch(SqlSession& session, const std::vector<SqlToken>& tokens, size_t& reached);

// Runs the batch as the statements it is made of; false when it holds a
// statement the reader does not know.
bool AnswerStatements(SqlSession& session, const std::vector<SqlToken>& tokens, size_t& reached);

// Answers the tokens with the first rule of the table that matches them.
bool AnswerFromRules(SqlSession& session, const std::vector<SqlToken>& tokens, const SqlRule* rules,
                     std::size_t count, size_t& reached);
template <std::size_t N>
bool AnswerFromRules(SqlSession& session, const std::vector<SqlToken>& tokens, const SqlRule (&rules)[N],
                     size_t& reached) {
  return AnswerFromRules(session, tokens, rules, N, reached);
}

// The batches of the database commands (sqlcmd_dbrules.cpp): creating,
// dropping, restoring and attaching databases, logins, users and the
// product's user tables.
bool AnswerDatabaseBatch(SqlSession& session, const std::vector<SqlToken>& tokens, size_t& reached);
// The batches about the server itself and its extended stored procedures
// (sqlcmd_xp.cpp).
bool AnswerXpBatch(SqlSession& session, const std::vector<SqlToken>& tokens, size_t& reached);

// The extended stored procedures registered on the session's server: name
// and library.
std::vector<std::pair<std::string, std::string>> RegisteredProcedures(const SqlSession& session);

// Takes the database off the server and its files off the disk.
void RemoveDatabaseAndFiles(SqlSession& session, const std::string& name);

}  // namespace sim
