#include "sqltokens.h"

#include <algorithm>
#include <cctype>
#include <set>

#include "profile.h"
#include "text.h"

namespace sim {

namespace {

bool IsWordStart(unsigned char c) { return std::isalpha(c) || c == '_' || c == '#' || c >= 0x80; }
bool IsWordPart(unsigned char c) { return IsWordStart(c) || std::isdigit(c) || c == '@' || c == '$'; }
bool IsDigit(unsigned char c) { return std::isdigit(c) != 0; }

int LineAt(const std::string& text, size_t pos) {
  return 1 + static_cast<int>(std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(pos), '\n'));
}

// A delimited token ('...', [...], "..."): its content up to the closing
// character, a doubled closing character standing for one. False when the
// batch ends first.
bool ReadDelimited(const std::string& text, size_t& i, char close, std::string& value) {
  ++i;  // past the opening character
  for (; i < text.size(); ++i) {
    if (text[i] != close) {
      value += text[i];
      continue;
    }
    if (i + 1 < text.size() && text[i + 1] == close) {
      value += close;
      ++i;
      continue;
    }
    ++i;  // past the closing character
    return true;
  }
  return false;
}

SqlSyntaxError Unclosed(const std::string& text, size_t start, size_t contentStart) {
  const std::string rest = text.substr(contentStart);
  SqlSyntaxError e;
  e.line = LineAt(text, start);
  e.messages.push_back({105, "Unclosed quotation mark after the character string '" + rest + "'."});
  e.messages.push_back({102, "Incorrect syntax near '" + rest + "'."});
  return e;
}

bool SameToken(const SqlToken& pattern, const SqlToken& t) {
  switch (pattern.kind) {
    case SqlToken::kWord:
      if (t.kind == SqlToken::kWord) return SameText(pattern.text, t.text);
      return t.kind == SqlToken::kQuotedName && !IsReservedWord(pattern.text) && SameText(pattern.text, t.value);
    case SqlToken::kQuotedName:
      if (t.kind == SqlToken::kWord) return !IsReservedWord(t.text) && SameText(pattern.value, t.text);
      return t.kind == SqlToken::kQuotedName && SameText(pattern.value, t.value);
    case SqlToken::kString:
      return t.kind == SqlToken::kString && SameText(pattern.value, t.value);
    case SqlToken::kNumber:
    case SqlToken::kVariable:
      return t.kind == pattern.kind && SameText(pattern.text, t.text);
    case SqlToken::kSymbol:
      return t.kind == SqlToken::kSymbol && pattern.text == t.text;
  }
  return false;
}

bool IsName(const SqlToken& t) {
  return t.kind == SqlToken::kQuotedName || (t.kind == SqlToken::kWord && !IsReservedWord(t.text));
}

std::vector<SqlToken> WithoutSemicolons(std::vector<SqlToken> tokens) {
  std::erase_if(tokens, [](const SqlToken& t) { return t.kind == SqlToken::kSymbol && t.text == ";"; });
  return tokens;
}

}  // namespace

SqlLexed LexSql(const std::string& text, bool quotedIdentifiers) {
  SqlLexed out;
  auto fail = [&](SqlSyntaxError e) {
    out.error = std::move(e);
    return out;
  };
  size_t i = 0;
  while (i < text.size()) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    const size_t start = i;
    if (std::isspace(c)) {
      ++i;
      continue;
    }
    if (c == '-' && i + 1 < text.size() && text[i + 1] == '-') {
      i = text.find('\n', i);
      if (i == std::string::npos) i = text.size();
      continue;
    }
    if (c == '/' && i + 1 < text.size() && text[i + 1] == '*') {
      // Block comments nest.
      int depth = 0;
      for (; i < text.size(); ++i) {
        if (text.compare(i, 2, "/*") == 0) {
          ++depth;
          ++i;
        } else if (text.compare(i, 2, "*/") == 0) {
          ++i;
          if (--depth == 0) break;
        }
      }
      if (depth > 0) {
        SqlSyntaxError e;
        e.line = LineAt(text, text.size());
        e.messages.push_back({113, "Missing end comment mark '*/'."});
        return fail(e);
      }
      ++i;
      continue;
    }
    SqlToken t{SqlToken::kSymbol, "", "", LineAt(text, start)};
    if ((c == 'N' || c == 'n') && i + 1 < text.size() && text[i + 1] == '\'') {
      ++i;
      if (!ReadDelimited(text, i, '\'', t.value)) return fail(Unclosed(text, start, start + 2));
      t.kind = SqlToken::kString;
    } else if (c == '\'') {
      if (!ReadDelimited(text, i, '\'', t.value)) return fail(Unclosed(text, start, start + 1));
      // Without N a literal is varchar: text in the code page of the server's
      // collation, where a character that code page lacks becomes another.
      t.value = InCodePage(t.value, Profile().collationCodePage);
      t.kind = SqlToken::kString;
    } else if (c == '[') {
      if (!ReadDelimited(text, i, ']', t.value)) return fail(Unclosed(text, start, start + 1));
      t.kind = SqlToken::kQuotedName;
    } else if (c == '"') {
      if (!ReadDelimited(text, i, '"', t.value)) return fail(Unclosed(text, start, start + 1));
      t.kind = quotedIdentifiers ? SqlToken::kQuotedName : SqlToken::kString;
    } else if (c == '@' && i + 1 < text.size() && IsWordPart(static_cast<unsigned char>(text[i + 1]))) {
      ++i;
      while (i < text.size() && IsWordPart(static_cast<unsigned char>(text[i]))) ++i;
      t.kind = SqlToken::kVariable;
    } else if (IsWordStart(c)) {
      while (i < text.size() && IsWordPart(static_cast<unsigned char>(text[i]))) ++i;
      t.kind = SqlToken::kWord;
    } else if (IsDigit(c) || (c == '.' && i + 1 < text.size() && IsDigit(static_cast<unsigned char>(text[i + 1])))) {
      if (c == '0' && i + 1 < text.size() && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
        i += 2;
        while (i < text.size() && std::isxdigit(static_cast<unsigned char>(text[i]))) ++i;
      } else {
        while (i < text.size() && (IsDigit(static_cast<unsigned char>(text[i])) || text[i] == '.')) ++i;
        if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
          size_t j = i + 1;
          if (j < text.size() && (text[j] == '+' || text[j] == '-')) ++j;
          if (j < text.size() && IsDigit(static_cast<unsigned char>(text[j]))) {
            i = j;
            while (i < text.size() && IsDigit(static_cast<unsigned char>(text[i]))) ++i;
          }
        }
      }
      t.kind = SqlToken::kNumber;
    } else {
      static const char* const kPairs[] = {"<=", ">=", "<>", "!=", "!<", "!>", "::", "+=", "-=", "*=", "/=", "%=", "&=", "|=", "^="};
      size_t length = 1;
      for (const char* pair : kPairs)
        if (text.compare(i, 2, pair) == 0) length = 2;
      i += length;
    }
    t.text = text.substr(start, i - start);
    if (t.kind != SqlToken::kString && t.kind != SqlToken::kQuotedName) t.value = t.text;
    out.tokens.push_back(std::move(t));
  }
  // Brackets must pair up before anything runs.
  std::vector<size_t> open;
  for (size_t k = 0; k < out.tokens.size(); ++k) {
    const SqlToken& t = out.tokens[k];
    if (t.kind != SqlToken::kSymbol) continue;
    if (t.text == "(") open.push_back(k);
    if (t.text == ")") {
      if (open.empty()) return fail(IncorrectSyntaxNear(out.tokens, k));
      open.pop_back();
    }
  }
  if (!open.empty()) return fail(IncorrectSyntaxNear(out.tokens, out.tokens.size()));
  return out;
}

SqlSyntaxError IncorrectSyntaxNear(const std::vector<SqlToken>& tokens, size_t at) {
  SqlSyntaxError e;
  if (tokens.empty()) {
    e.messages.push_back({102, "Incorrect syntax near ''."});
    return e;
  }
  const SqlToken& t = tokens[std::min(at, tokens.size() - 1)];
  e.line = t.line;
  if (t.kind == SqlToken::kWord && IsReservedWord(t.text))
    e.messages.push_back({156, "Incorrect syntax near the keyword '" + t.text + "'."});
  else
    e.messages.push_back({102, "Incorrect syntax near '" + (t.kind == SqlToken::kString ? t.value : t.text) + "'."});
  return e;
}

bool IsReservedWord(const std::string& word) {
  static const std::set<std::string> kReserved = {
      "add", "all", "alter", "and", "any", "as", "asc", "authorization", "backup", "begin", "between", "break",
      "browse", "bulk", "by", "cascade", "case", "check", "checkpoint", "close", "clustered", "coalesce",
      "collate", "column", "commit", "compute", "constraint", "contains", "containstable", "continue", "convert",
      "create", "cross", "current", "current_date", "current_time", "current_timestamp", "current_user",
      "cursor", "database", "dbcc", "deallocate", "declare", "default", "delete", "deny", "desc", "disk",
      "distinct", "distributed", "double", "drop", "dump", "else", "end", "errlvl", "escape", "except", "exec",
      "execute", "exists", "exit", "external", "fetch", "file", "fillfactor", "for", "foreign", "freetext",
      "freetexttable", "from", "full", "function", "goto", "grant", "group", "having", "holdlock", "identity",
      "identity_insert", "identitycol", "if", "in", "index", "inner", "insert", "intersect", "into", "is",
      "join", "key", "kill", "left", "like", "lineno", "load", "merge", "national", "nocheck", "nonclustered",
      "not", "null", "nullif", "of", "off", "offsets", "on", "open", "opendatasource", "openquery",
      "openrowset", "openxml", "option", "or", "order", "outer", "over", "percent", "pivot", "plan",
      "precision", "primary", "print", "proc", "procedure", "public", "raiserror", "read", "readtext",
      "reconfigure", "references", "replication", "restore", "restrict", "return", "revert", "revoke", "right",
      "rollback", "rowcount", "rowguidcol", "rule", "save", "schema", "securityaudit", "select",
      "semantickeyphrasetable", "semanticsimilaritydetailstable", "semanticsimilaritytable", "session_user",
      "set", "setuser", "shutdown", "some", "statistics", "system_user", "table", "tablesample", "textsize",
      "then", "to", "top", "tran", "transaction", "trigger", "truncate", "try_convert", "tsequal", "union",
      "unique", "unpivot", "update", "updatetext", "use", "user", "values", "varying", "view", "waitfor",
      "when", "where", "while", "with", "writetext"};
  std::string lower;
  for (char c : word) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return kReserved.count(lower) > 0;
}

SqlPattern::SqlPattern(const std::string& pattern) {
  size_t i = 0;
  while (i < pattern.size()) {
    const size_t open = pattern.find('{', i);
    const std::string literal = pattern.substr(i, open == std::string::npos ? std::string::npos : open - i);
    for (const SqlToken& t : WithoutSemicolons(LexSql(literal, true).tokens)) items_.push_back({Item::kToken, t, {}});
    if (open == std::string::npos) break;
    const size_t close = pattern.find('}', open);
    const std::string placeholder = pattern.substr(open + 1, close - open - 1);
    i = close + 1;
    if (placeholder == "name") items_.push_back({Item::kName, {}, {}});
    else if (placeholder == "text") items_.push_back({Item::kText, {}, {}});
    else if (placeholder == "num") items_.push_back({Item::kNumber, {}, {}});
    else if (placeholder == "any") items_.push_back({Item::kAny, {}, {}});
    else if (placeholder == "...") items_.push_back({Item::kRun, {}, {}});
    else {
      Item choice{Item::kChoice, {}, {}};
      for (const std::string& alternative : Split(placeholder, "|")) {
        auto tokens = LexSql(alternative, true).tokens;
        if (tokens.empty()) choice.optional = true;
        else choice.choices.push_back(tokens.front());
      }
      items_.push_back(choice);
    }
  }
}

bool SqlPattern::Match(const std::vector<SqlToken>& input, SqlMatch& match, size_t& reached) const {
  const std::vector<SqlToken> tokens = WithoutSemicolons(input);
  match.groups.assign(1, JoinTokens(tokens));
  match.spans.assign(1, tokens);
  size_t furthest = 0;
  const bool matched = MatchFrom(0, tokens, 0, match, furthest);
  // Back to a position in the tokens given, semicolons included.
  size_t seen = 0, position = input.size();
  for (size_t k = 0; k < input.size(); ++k) {
    if (input[k].kind == SqlToken::kSymbol && input[k].text == ";") continue;
    if (seen++ == furthest) {
      position = k;
      break;
    }
  }
  reached = position;
  return matched;
}

bool SqlPattern::MatchFrom(size_t item, const std::vector<SqlToken>& tokens, size_t at, SqlMatch& match,
                           size_t& reached) const {
  reached = std::max(reached, at);
  if (item == items_.size()) return at == tokens.size();
  const Item& it = items_[item];
  auto capture = [&](const std::string& value, size_t from, size_t to) {
    match.groups.push_back(value);
    match.spans.emplace_back(tokens.begin() + static_cast<std::ptrdiff_t>(from),
                             tokens.begin() + static_cast<std::ptrdiff_t>(to));
    if (MatchFrom(item + 1, tokens, to, match, reached)) return true;
    match.groups.pop_back();
    match.spans.pop_back();
    return false;
  };
  const bool more = at < tokens.size();
  switch (it.kind) {
    case Item::kToken:
      return more && SameToken(it.token, tokens[at]) && MatchFrom(item + 1, tokens, at + 1, match, reached);
    case Item::kName:
      return more && IsName(tokens[at]) && capture(tokens[at].value, at, at + 1);
    case Item::kText:
      return more && tokens[at].kind == SqlToken::kString && capture(tokens[at].value, at, at + 1);
    case Item::kNumber:
      return more && tokens[at].kind == SqlToken::kNumber && capture(tokens[at].text, at, at + 1);
    case Item::kAny:
      return more && capture(tokens[at].text, at, at + 1);
    case Item::kChoice:
      for (const SqlToken& choice : it.choices)
        if (more && SameToken(choice, tokens[at]) && capture(tokens[at].value, at, at + 1)) return true;
      return it.optional && capture("", at, at);
    case Item::kRun: {
      int depth = 0;
      for (size_t end = at;; ++end) {
        if (depth == 0) {
          std::vector<SqlToken> span(tokens.begin() + static_cast<std::ptrdiff_t>(at),
                                     tokens.begin() + static_cast<std::ptrdiff_t>(end));
          if (capture(JoinTokens(span), at, end)) return true;
        }
        if (end >= tokens.size()) return false;
        if (tokens[end].kind == SqlToken::kSymbol && tokens[end].text == "(") ++depth;
        if (tokens[end].kind == SqlToken::kSymbol && tokens[end].text == ")" && --depth < 0) return false;
      }
    }
  }
  return false;
}

std::optional<std::vector<SqlMatch>> MatchList(const std::vector<SqlToken>& tokens, const SqlPattern& item,
                                               const std::string& separator) {
  std::vector<SqlMatch> items;
  std::vector<SqlToken> piece;
  int depth = 0;
  auto close = [&]() {
    SqlMatch m;
    size_t reached = 0;
    if (!item.Match(piece, m, reached)) return false;
    items.push_back(std::move(m));
    piece.clear();
    return true;
  };
  for (const SqlToken& t : tokens) {
    if (t.kind == SqlToken::kSymbol && t.text == "(") ++depth;
    if (t.kind == SqlToken::kSymbol && t.text == ")") --depth;
    if (depth == 0 && t.kind == SqlToken::kSymbol && t.text == separator) {
      if (!close()) return std::nullopt;
      continue;
    }
    piece.push_back(t);
  }
  if (!close()) return std::nullopt;
  return items;
}

std::string JoinTokens(const std::vector<SqlToken>& tokens) {
  std::string out;
  for (const SqlToken& t : tokens) out += (out.empty() ? "" : " ") + t.text;
  return out;
}

}  // namespace sim
