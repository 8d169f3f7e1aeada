// How the played SQL Server takes a batch: as the statements it is made of
// (sqlparse.h, sqlrun.cpp), or else by the rules of the commands whose
// grammar the reader does not know (sqlcmd_xp.cpp, sqlcmd_dbrules.cpp), each
// rule a pattern of the statements (sqltokens.h) and the function that
// answers them from and into the state.

#include <algorithm>
#include <map>
#include <vector>

#include "sqlcmd.h"
#include "sqllogin.h"
#include "text.h"

namespace sim {

bool SqlSession::IsMemberOf(const std::string& role) const { return SqlEntry{login, groups}.IsMember(server, role); }

// A database user of the login, or of one of the groups it came in with.
bool SqlSession::HasDbAccess(const Database& db) const {
  if (!SameText(db.state, "ONLINE")) return false;
  if (IsSysadmin() || db.FindUserOfLogin(login)) return true;
  for (const std::string& group : groups)
    if (db.FindUserOfLogin(group)) return true;
  return false;
}

namespace {

const SqlPattern& Compiled(const char* pattern) {
  static std::map<const char*, SqlPattern> patterns;
  auto it = patterns.find(pattern);
  if (it == patterns.end()) it = patterns.emplace(pattern, SqlPattern(pattern)).first;
  return it->second;
}

}  // namespace

bool AnswerFromRules(SqlSession& session, const std::vector<SqlToken>& tokens, const SqlRule* rules,
                     std::size_t count, size_t& reached) {
  for (std::size_t i = 0; i < count; ++i) {
    const SqlRule& rule = rules[i];
    SqlMatch match;
    size_t got = 0;
    const bool matched = Compiled(rule.pattern).Match(tokens, match, got);
    reached = std::max(reached, got);
    if (!matched || (rule.accepts && !rule.accepts(match))) continue;
    rule.answer(session, match);
    return true;
  }
  return false;
}

bool AnswerBatch(SqlSession& session, const std::vector<SqlToken>& tokens, size_t& reached) {
  if (AnswerStatements(session, tokens, reached)) return true;
  // A batch may start with USE; the rest of it runs in that database.
  if (tokens.size() >= 2 && tokens[0].kind == SqlToken::kWord && SameText(tokens[0].text, "use") &&
      (tokens[1].kind == SqlToken::kQuotedName ||
       (tokens[1].kind == SqlToken::kWord && !IsReservedWord(tokens[1].text)))) {
    const std::string name = tokens[1].value;
    if (!IsSystemDatabase(name) && !session.server.FindDatabase(name)) {
      session.out.Message(911, 16, 1, session.serverName, tokens[1].line,
                          "Database '" + name + "' does not exist. Make sure that the name is entered correctly.");
      return true;
    }
    session.database = name;
    size_t rest = 2;
    while (rest < tokens.size() && tokens[rest].kind == SqlToken::kSymbol && tokens[rest].text == ";") ++rest;
    if (rest == tokens.size()) return true;
    size_t got = 0;
    const bool answered = AnswerBatch(session, std::vector<SqlToken>(tokens.begin() + static_cast<std::ptrdiff_t>(rest),
                                                                     tokens.end()), got);
    reached = std::max(reached, rest + got);
    return answered;
  }
  if (!tokens.empty() && tokens[0].kind == SqlToken::kWord && SameText(tokens[0].text, "use")) {
    reached = std::max<size_t>(reached, 1);  // USE takes a name, nothing else
    return false;
  }
  return AnswerXpBatch(session, tokens, reached) || AnswerDatabaseBatch(session, tokens, reached);
}

}  // namespace sim
