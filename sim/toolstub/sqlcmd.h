// The played sqlcmd: a connection to one server of the state, and the rules
// that answer the batches sent over it.
#pragma once

#include <string>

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

  bool IsSysadmin() const { return server.IsMember("sysadmin", login); }
  bool CanCreateDatabases() const { return IsSysadmin() || server.IsMember("dbcreator", login); }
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

// Answers one batch's tokens by the first rule that matches them (a leading
// USE switches the database first); false when none does, with reached the
// furthest token any rule got to.
bool AnswerBatch(SqlSession& session, const std::vector<SqlToken>& tokens, size_t& reached);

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

}  // namespace sim
