// The played sqlcmd: a connection to one server of the state, and the rules
// that answer the batches sent over it.
#pragma once

#include <regex>
#include <string>

#include "sqlout.h"
#include "sqlstate.h"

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

// A rule answers the batches whose text it matches. Batches are compared in
// their collapsed form (Collapse: lines joined, white space runs as one
// blank) without regard to case. An exact rule names the whole batch; a
// pattern rule is a regular expression over the whole collapsed batch whose
// groups the answer reads (names, paths).
struct SqlRule {
  enum Kind { kExact, kPattern };
  Kind kind;
  const char* text;
  void (*answer)(SqlSession& session, const std::smatch& groups);
};

// Answers one batch by the first rule that matches it; false when none does.
bool AnswerBatch(SqlSession& session, const std::string& batch);

// Answers the collapsed batch with the first rule of the table that matches it.
template <std::size_t N>
bool AnswerFromRules(SqlSession& session, const std::string& collapsed, const SqlRule (&rules)[N]);
bool AnswerFromRules(SqlSession& session, const std::string& collapsed, const SqlRule* rules, std::size_t count);
template <std::size_t N>
bool AnswerFromRules(SqlSession& session, const std::string& collapsed, const SqlRule (&rules)[N]) {
  return AnswerFromRules(session, collapsed, rules, N);
}

// The batches of the database commands (sqlcmd_dbrules.cpp): creating,
// dropping, restoring and attaching databases, logins, users and the
// product's user tables. Takes the collapsed batch; false when none matches.
bool AnswerDatabaseBatch(SqlSession& session, const std::string& collapsed);
// The batches about the server itself and its extended stored procedures
// (sqlcmd_xp.cpp); false when none of those rules matches.
bool AnswerXpBatch(SqlSession& session, const std::string& batch);

}  // namespace sim
