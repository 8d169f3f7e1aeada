// T-SQL as the played server reads it: a batch split into tokens the way
// SQL Server's parser splits it (comments dropped, [names] and "names" with
// their doubled closing characters unescaped, N'...' and '...' literals with
// '' unescaped), and rules written as token patterns, so that a batch is
// answered for what it says, not for how it is spaced or capitalised.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace sim {

struct SqlToken {
  enum Kind { kWord, kQuotedName, kString, kNumber, kVariable, kSymbol };
  Kind kind;
  std::string text;   // as written
  std::string value;  // names and literals unescaped; words and symbols as written
  int line = 1;       // line of the batch the token starts on (1: the first)
};

// What the server says when a batch cannot be parsed: one or more messages
// of level 15, all on one line of the batch.
struct SqlSyntaxError {
  struct Message {
    int number;
    std::string text;
  };
  std::vector<Message> messages;
  int line = 1;
};

struct SqlLexed {
  std::vector<SqlToken> tokens;
  std::optional<SqlSyntaxError> error;
};

// quotedIdentifiers: "x" is a name (SET QUOTED_IDENTIFIER ON, sqlcmd -I);
// otherwise it is a string literal.
SqlLexed LexSql(const std::string& batch, bool quotedIdentifiers);

// Msg 102 near the given token (or the end of the batch).
SqlSyntaxError IncorrectSyntaxNear(const std::vector<SqlToken>& tokens, size_t at);

// Whether the word is one of T-SQL's reserved keywords, which a statement
// can use as a name only inside [ ] or " ".
bool IsReservedWord(const std::string& word);

// A rule's pattern over tokens. Written as T-SQL with placeholders in braces:
//   {name}   one name: a word that is no reserved keyword, [a name] or "a name"
//   {text}   one string literal, '...' or N'...'
//   {num}    one number
//   {any}    one token of any kind
//   {...}    any tokens, as few as possible (brackets balanced)
//   {a|b|}   one of the words or names listed; an empty choice makes it optional
// A word of the pattern matches the same word in any case; a name of the
// pattern ([x]) matches that name however it is quoted. Semicolons are
// optional between statements and are not written in patterns. Every
// placeholder captures: the name or literal unescaped, the word matched, or
// the tokens spanned.
struct SqlMatch {
  std::vector<std::string> groups;            // [0]: the whole batch; then one a placeholder
  std::vector<std::vector<SqlToken>> spans;   // the tokens of each group
  const std::string& operator[](size_t i) const { return groups.at(i); }
  const std::vector<SqlToken>& Span(size_t i) const { return spans.at(i); }
};

class SqlPattern {
 public:
  explicit SqlPattern(const std::string& pattern);
  // Matches the whole token list. reached: the furthest token the attempt
  // got to, for the error message when no rule matches.
  bool Match(const std::vector<SqlToken>& tokens, SqlMatch& match, size_t& reached) const;

 private:
  struct Item {
    enum Kind { kToken, kName, kText, kNumber, kAny, kRun, kChoice };
    Kind kind;
    SqlToken token;                    // kToken
    std::vector<SqlToken> choices;     // kChoice
    bool optional = false;             // kChoice with an empty alternative
  };
  bool MatchFrom(size_t item, const std::vector<SqlToken>& tokens, size_t at, SqlMatch& match,
                 size_t& reached) const;
  std::vector<Item> items_;
};

// Matches the tokens as a list of items, each matching the pattern, with
// separator tokens (a symbol such as ",") between them; the captures of every
// item, or nothing when the tokens are no such list.
std::optional<std::vector<SqlMatch>> MatchList(const std::vector<SqlToken>& tokens, const SqlPattern& item,
                                               const std::string& separator);

// The tokens as text again, one blank between them (for messages).
std::string JoinTokens(const std::vector<SqlToken>& tokens);

}  // namespace sim
