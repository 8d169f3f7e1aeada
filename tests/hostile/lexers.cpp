#include "hostile/lexers.h"

#include <algorithm>
#include <cctype>

namespace ferrule::testing {

namespace {

bool IsWordChar(char c) {
  const unsigned char u = static_cast<unsigned char>(c);
  return std::isalnum(u) || c == '_' || c == '@' || c == '#' || c == '$' || c == '.' || u >= 0x80;
}

// A run of word characters as one code token.
std::size_t Word(const std::string& s, std::size_t i, Tokens& out) {
  std::size_t j = i;
  while (j < s.size() && IsWordChar(s[j])) ++j;
  out.push_back({Token::Code, s.substr(i, j - i)});
  return j;
}

// A quoted run that ends at close; a doubled close stands for itself.
std::size_t Quoted(const std::string& s, std::size_t i, char close, Tokens& out) {
  std::string content;
  std::size_t j = i + 1;
  while (j < s.size()) {
    if (s[j] == close) {
      if (j + 1 < s.size() && s[j + 1] == close) {
        content += close;
        j += 2;
        continue;
      }
      out.push_back({Token::Literal, content});
      return j + 1;
    }
    content += s[j++];
  }
  out.push_back({Token::Broken, "unterminated " + std::string(1, close)});
  return s.size();
}

// PowerShell's quote characters in UTF-8: the length of the one at i, or 0.
// Single: ' and U+2018 to U+201B; double: " and U+201C to U+201E.
std::size_t PsQuoteAt(const std::string& s, std::size_t i, bool single) {
  if (i >= s.size()) return 0;
  if (s[i] == (single ? '\'' : '"')) return 1;
  if (i + 2 >= s.size() || s.compare(i, 2, "\xE2\x80") != 0) return 0;
  const unsigned char third = static_cast<unsigned char>(s[i + 2]);
  return (single ? third >= 0x98 && third <= 0x9B : third >= 0x9C && third <= 0x9E) ? 3 : 0;
}

// A verbatim string: it ends at any single quote; two in a row are the second one.
std::size_t PsSingleQuoted(const std::string& s, std::size_t i, Tokens& out) {
  std::string content;
  std::size_t j = i + PsQuoteAt(s, i, true);
  while (j < s.size()) {
    if (const std::size_t q = PsQuoteAt(s, j, true)) {
      if (const std::size_t q2 = PsQuoteAt(s, j + q, true)) {
        content += s.substr(j + q, q2);
        j += q + q2;
        continue;
      }
      out.push_back({Token::Literal, content});
      return j + q;
    }
    content += s[j++];
  }
  out.push_back({Token::Broken, "unterminated '"});
  return s.size();
}

}  // namespace

Tokens LexSql(const std::string& s) {
  Tokens out;
  std::size_t i = 0;
  while (i < s.size()) {
    const char c = s[i];
    if (std::isspace(static_cast<unsigned char>(c))) {
      // Line ends separate statements and "go" lines.
      if (c == '\n') out.push_back({Token::Code, "\n"});
      ++i;
    } else if (c == '-' && i + 1 < s.size() && s[i + 1] == '-') {
      const std::size_t end = s.find('\n', i);
      out.push_back({Token::Code, "--comment"});
      i = end == std::string::npos ? s.size() : end;
    } else if (c == '/' && i + 1 < s.size() && s[i + 1] == '*') {
      const std::size_t end = s.find("*/", i + 2);
      if (end == std::string::npos) {
        out.push_back({Token::Broken, "unterminated /*"});
        break;
      }
      out.push_back({Token::Code, "/*comment*/"});
      i = end + 2;
    } else if ((c == 'N' || c == 'n') && i + 1 < s.size() && s[i + 1] == '\'') {
      i = Quoted(s, i + 1, '\'', out);
    } else if (c == '\'') {
      i = Quoted(s, i, '\'', out);
    } else if (c == '[') {
      i = Quoted(s, i, ']', out);
    } else if (c == '"') {
      i = Quoted(s, i, '"', out);
    } else if (IsWordChar(c)) {
      i = Word(s, i, out);
    } else {
      out.push_back({Token::Code, std::string(1, c)});
      ++i;
    }
  }
  return out;
}

Tokens LexPowerShell(const std::string& s) {
  Tokens out;
  std::size_t i = 0;
  while (i < s.size()) {
    const char c = s[i];
    if (c == '\n' || c == ';') {
      out.push_back({Token::Code, "\n"});
      ++i;
    } else if (std::isspace(static_cast<unsigned char>(c))) {
      ++i;
    } else if (c == '#') {
      const std::size_t end = s.find('\n', i);
      out.push_back({Token::Code, "#comment"});
      i = end == std::string::npos ? s.size() : end;
    } else if (c == '<' && i + 1 < s.size() && s[i + 1] == '#') {
      const std::size_t end = s.find("#>", i + 2);
      if (end == std::string::npos) {
        out.push_back({Token::Broken, "unterminated <#"});
        break;
      }
      out.push_back({Token::Code, "<#comment#>"});
      i = end + 2;
    } else if (PsQuoteAt(s, i, true)) {
      i = PsSingleQuoted(s, i, out);
    } else if (PsQuoteAt(s, i, false)) {
      // Expanding string: a $ that starts a variable or a subexpression is code.
      std::string content;
      std::size_t j = i + PsQuoteAt(s, i, false);
      bool closed = false;
      while (j < s.size()) {
        const char d = s[j];
        const std::size_t q = PsQuoteAt(s, j, false);
        if (d == '`' && j + 1 < s.size()) {
          const std::size_t escaped = std::max<std::size_t>(1, std::max(PsQuoteAt(s, j + 1, false), PsQuoteAt(s, j + 1, true)));
          content += s.substr(j + 1, escaped);
          j += 1 + escaped;
        } else if (q && PsQuoteAt(s, j + q, false)) {
          const std::size_t q2 = PsQuoteAt(s, j + q, false);
          content += s.substr(j + q, q2);
          j += q + q2;
        } else if (q) {
          closed = true;
          j += q;
          break;
        } else if (d == '$' && j + 1 < s.size() &&
                   (s[j + 1] == '(' || s[j + 1] == '{' || IsWordChar(s[j + 1]) || s[j + 1] == ':')) {
          std::size_t k = j + 1;
          if (s[k] == '(' || s[k] == '{') {
            const char open = s[k], close = open == '(' ? ')' : '}';
            int depth = 0;
            for (; k < s.size(); ++k) {
              if (s[k] == open) ++depth;
              if (s[k] == close && --depth == 0) break;
            }
            ++k;
          } else {
            while (k < s.size() && (IsWordChar(s[k]) || s[k] == ':') && s[k] != '$') ++k;
          }
          out.push_back({Token::Expansion, s.substr(j, k - j)});
          j = k;
        } else {
          content += d;
          ++j;
        }
      }
      out.push_back(closed ? Token{Token::Literal, content} : Token{Token::Broken, "unterminated \""});
      i = j;
    } else if (c == '`') {
      out.push_back({Token::Code, s.substr(i, 2)});
      i += 2;
    } else if (c == '$' && i + 1 < s.size() && s[i + 1] == '(') {
      out.push_back({Token::Code, "$("});
      i += 2;
    } else if (IsWordChar(c) || c == '-') {
      std::size_t j = i + 1;
      while (j < s.size() && (IsWordChar(s[j]) || s[j] == '-' || s[j] == '\\' || s[j] == ':') &&
             !PsQuoteAt(s, j, true) && !PsQuoteAt(s, j, false))
        ++j;
      out.push_back({Token::Code, s.substr(i, j - i)});
      i = j;
    } else {
      out.push_back({Token::Code, std::string(1, c)});
      ++i;
    }
  }
  return out;
}

namespace {

// cmd /c takes a command that starts with a double quote, unless it is one
// quoted program followed by its arguments, without its first and its last
// double quote: what it runs is what is left.
std::string AfterCmdQuoteRule(const std::string& s) {
  if (s.size() < 4 || (s.compare(0, 3, "/c ") != 0 && s.compare(0, 3, "/C ") != 0)) return s;
  std::string command = s.substr(3);
  while (!command.empty() && command.front() == ' ') command.erase(0, 1);
  const std::size_t quotes = static_cast<std::size_t>(std::count(command.begin(), command.end(), '"'));
  if (command.size() < 2 || command.front() != '"' || (quotes == 2 && command.back() != '"')) return s;
  const std::size_t last = command.rfind('"');
  return "/c " + command.substr(1, last - 1) + command.substr(last + 1);
}

}  // namespace

Tokens LexCommandLine(const std::string& original, bool cmd) {
  const std::string s = cmd ? AfterCmdQuoteRule(original) : original;
  Tokens out;
  // cmd.exe reads % expansions everywhere, its operators outside quotes.
  std::string arg;
  bool inArg = false, quoted = false;
  auto flush = [&] {
    if (inArg) out.push_back({Token::Literal, arg});
    arg.clear();
    inArg = false;
  };
  for (std::size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    if (cmd && c == '%') {
      const std::size_t end = s.find('%', i + 1);
      if (end != std::string::npos && end > i + 1) {
        const std::string name = s.substr(i, end - i + 1);
        if (name.find_first_of(" \"") == std::string::npos) {
          flush();
          out.push_back({Token::Expansion, name});
          i = end;
          continue;
        }
      }
    }
    if (cmd && !quoted && std::string("&|<>()^").find(c) != std::string::npos) {
      flush();
      if (c == '^' && i + 1 < s.size()) {
        out.push_back({Token::Code, s.substr(i, 2)});
        ++i;
      } else {
        out.push_back({Token::Code, std::string(1, c)});
      }
      continue;
    }
    if (c == '\\') {
      // Backslashes are literal unless a double quote follows them.
      std::size_t n = 0;
      while (i + n < s.size() && s[i + n] == '\\') ++n;
      inArg = true;
      if (i + n < s.size() && s[i + n] == '"') {
        arg.append(n / 2, '\\');
        if (n % 2 == 1) {
          arg += '"';
          i += n;
          continue;
        }
        i += n - 1;
        continue;
      }
      arg.append(n, '\\');
      i += n - 1;
      continue;
    }
    if (c == '"') {
      inArg = true;
      quoted = !quoted;
      continue;
    }
    if (!quoted && (c == ' ' || c == '\t')) {
      flush();
      continue;
    }
    inArg = true;
    arg += c;
  }
  if (quoted) out.push_back({Token::Broken, "unterminated \""});
  flush();
  return out;
}

Tokens LexVbs(const std::string& s) {
  Tokens out;
  std::size_t i = 0;
  while (i < s.size()) {
    const char c = s[i];
    if (c == '\n' || c == ':') {
      out.push_back({Token::Code, "\n"});
      ++i;
    } else if (std::isspace(static_cast<unsigned char>(c))) {
      ++i;
    } else if (c == '\'') {
      const std::size_t end = s.find('\n', i);
      out.push_back({Token::Code, "'comment"});
      i = end == std::string::npos ? s.size() : end;
    } else if (c == '"') {
      i = Quoted(s, i, '"', out);
    } else if (IsWordChar(c)) {
      i = Word(s, i, out);
    } else {
      out.push_back({Token::Code, std::string(1, c)});
      ++i;
    }
  }
  return out;
}

std::string Describe(const Tokens& tokens) {
  std::string d;
  for (const Token& t : tokens) {
    switch (t.kind) {
      case Token::Code: d += t.text == "\n" ? "\\n" : t.text; break;
      case Token::Literal: d += "<lit>"; break;
      case Token::Expansion: d += "<exp " + t.text + ">"; break;
      case Token::Broken: d += "<BROKEN " + t.text + ">"; break;
    }
    d += ' ';
  }
  return d;
}

}  // namespace ferrule::testing
