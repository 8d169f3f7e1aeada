// Small lexers for the texts Ferrule composes, used to check that a spliced
// value stays inside its literal. A token is its kind and, for everything
// that is not a literal, its text: two texts have the same structure when
// their token lists are equal with the literals' contents left out.
#pragma once

#include <string>
#include <vector>

namespace ferrule::testing {

struct Token {
  enum Kind { Code, Literal, Expansion, Broken } kind;
  std::string text;  // Code/Expansion: the text; Literal: its decoded content
  bool operator==(const Token& o) const { return kind == o.kind && (kind == Literal || text == o.text); }
};
using Tokens = std::vector<Token>;

// T-SQL: '...' and N'...' ('' inside), [...] (]] inside), "..." ("" inside),
// -- and /* */ comments (as code, so a comment a value opens shows), words,
// single punctuation characters.
Tokens LexSql(const std::string& text);

// PowerShell: '...' ('' inside), "..." (`" and "" inside; $name, $(...) and
// ${...} inside are expansions), comments, words, variables, operators. As
// PowerShell reads them, U+2018 to U+201B are single quotes and U+201C to
// U+201E double quotes too (the text is UTF-8).
Tokens LexPowerShell(const std::string& text);

// A command line as CreateProcess hands it to a C runtime program: the
// arguments, each a literal; with cmd set, what cmd.exe itself reads first:
// & | < > ( ) ^ outside quotes and %NAME% anywhere.
Tokens LexCommandLine(const std::string& text, bool cmd);

// VBScript: "..." ("" inside), ' and REM comments, words, punctuation.
Tokens LexVbs(const std::string& text);

std::string Describe(const Tokens& tokens);

}  // namespace ferrule::testing
