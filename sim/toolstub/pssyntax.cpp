// What PowerShell's parser refuses before a script runs: strings, here-strings,
// comments and the brackets of blocks, expressions and subexpressions that
// are not closed, and closing brackets without their opening one.
//
// PowerShell takes the typographic quotes as quotes too: ‘ ’ ‚ ‛ as single
// and “ ” „ as double quotes, each closing a string opened with any of its
// kind.

#include <vector>

#include "powershell.h"
#include "text.h"

namespace sim {

namespace {

// The quote, if any, that starts at text[i]: '\'' or '"' (typographic
// quotes included), and its length in bytes.
char QuoteAt(const std::string& text, size_t i, size_t& length) {
  length = 1;
  if (text[i] == '\'' || text[i] == '"') return text[i];
  if (i + 2 < text.size() && static_cast<unsigned char>(text[i]) == 0xE2 &&
      static_cast<unsigned char>(text[i + 1]) == 0x80) {
    const unsigned char third = static_cast<unsigned char>(text[i + 2]);
    length = 3;
    if (third >= 0x98 && third <= 0x9B) return '\'';
    if (third >= 0x9C && third <= 0x9E) return '"';
  }
  length = 1;
  return '\0';
}

class Scanner {
 public:
  explicit Scanner(const std::string& text) : text_(text) {}

  std::optional<PsParseError> Run() {
    Code('\0', 0);
    return error_;
  }

 private:
  bool Fail(size_t at, const std::string& message, const std::string& id) {
    if (!error_) error_ = PsParseError{at, message, id};
    return false;
  }

  static const char* CloserName(char close) { return close == '}' ? "}" : close == ')' ? ")" : "]"; }

  // Code up to the closing bracket close ('\0': the end of the text).
  bool Code(char close, size_t opened) {
    while (i_ < text_.size()) {
      const char c = text_[i_];
      size_t quoteLength = 0;
      const char quote = QuoteAt(text_, i_, quoteLength);
      if (c == '`') {
        i_ += 2;
      } else if (c == '<' && text_.compare(i_, 2, "<#") == 0) {
        const size_t end = text_.find("#>", i_ + 2);
        if (end == std::string::npos)
          return Fail(i_, "Missing closing '#>' for comment block.", "MissingEndOfCommentBlock");
        i_ = end + 2;
      } else if (c == '#' && (i_ == 0 || std::string(" \t\r\n;(){}|").find(text_[i_ - 1]) != std::string::npos)) {
        while (i_ < text_.size() && text_[i_] != '\n') ++i_;
      } else if (c == '@' && i_ + 1 < text_.size() && (text_[i_ + 1] == '\'' || text_[i_ + 1] == '"') &&
                 HereStringStarts()) {
        if (!HereString()) return false;
      } else if (quote == '\'') {
        if (!SingleQuoted(quoteLength)) return false;
      } else if (quote == '"') {
        if (!DoubleQuoted(quoteLength)) return false;
      } else if (c == '{' || c == '(' || c == '[') {
        const size_t at = i_++;
        if (!Code(c == '{' ? '}' : c == '(' ? ')' : ']', at)) return false;
      } else if (c == '}' || c == ')' || c == ']') {
        if (c == close) {
          ++i_;
          return true;
        }
        return Fail(i_, std::string("Unexpected token '") + c + "' in expression or statement.", "UnexpectedToken");
      } else {
        ++i_;
      }
    }
    if (close == '\0') return true;
    if (close == '}')
      return Fail(opened, "Missing closing '}' in statement block or type definition.", "MissingEndCurlyBrace");
    if (close == ')') return Fail(opened, "Missing closing ')' in expression.", "MissingEndParenthesisInExpression");
    return Fail(opened, "Missing ']' at end of attribute or type literal.", "EndSquareBracketExpectedAtEndOfAttribute");
  }

  bool SingleQuoted(size_t quoteLength) {
    const size_t start = i_;
    i_ += quoteLength;
    while (i_ < text_.size()) {
      size_t length = 0;
      if (QuoteAt(text_, i_, length) == '\'') {
        size_t next = 0;
        if (i_ + length < text_.size() && QuoteAt(text_, i_ + length, next) == '\'') {
          i_ += length + next;  // a doubled quote stands for one
          continue;
        }
        i_ += length;
        return true;
      }
      ++i_;
    }
    return Fail(start, "The string is missing the terminator: '.", "TerminatorExpectedAtEndOfString");
  }

  bool DoubleQuoted(size_t quoteLength) {
    const size_t start = i_;
    i_ += quoteLength;
    while (i_ < text_.size()) {
      size_t length = 0;
      if (text_[i_] == '`') {
        i_ += 2;
      } else if (text_.compare(i_, 2, "$(") == 0) {
        const size_t at = ++i_;
        ++i_;
        if (!Code(')', at)) return false;
      } else if (QuoteAt(text_, i_, length) == '"') {
        size_t next = 0;
        if (i_ + length < text_.size() && QuoteAt(text_, i_ + length, next) == '"') {
          i_ += length + next;
          continue;
        }
        i_ += length;
        return true;
      } else {
        ++i_;
      }
    }
    return Fail(start, "The string is missing the terminator: \".", "TerminatorExpectedAtEndOfString");
  }

  // @' or @" followed by nothing but blanks to the end of the line.
  bool HereStringStarts() const {
    size_t j = i_ + 2;
    while (j < text_.size() && (text_[j] == ' ' || text_[j] == '\t')) ++j;
    return j >= text_.size() || text_[j] == '\n' || text_[j] == '\r';
  }

  // Ends at a line that starts with '@ (or "@).
  bool HereString() {
    const size_t start = i_;
    const char quote = text_[i_ + 1];
    const std::string end = std::string("\n") + quote + "@";
    const size_t close = text_.find(end, i_);
    if (close == std::string::npos)
      return Fail(start, std::string("The string is missing the terminator: ") + quote + "@.",
                  "TerminatorExpectedAtEndOfString");
    i_ = close + end.size();
    return true;
  }

  const std::string& text_;
  size_t i_ = 0;
  std::optional<PsParseError> error_;
};

}  // namespace

std::optional<PsParseError> CheckPsSyntax(const std::string& text) { return Scanner(text).Run(); }

std::string PsParseErrorText(const std::string& text, const std::string& scriptPath, const PsParseError& error) {
  size_t line = 1, lineStart = 0;
  for (size_t i = 0; i < error.offset && i < text.size(); ++i)
    if (text[i] == '\n') ++line, lineStart = i + 1;
  // Columns count characters, as the parser does, not bytes.
  const size_t column = CharCount(std::string_view(text).substr(lineStart, error.offset - lineStart)) + 1;
  size_t lineEnd = text.find('\n', lineStart);
  if (lineEnd == std::string::npos) lineEnd = text.size();
  std::string out = "At " + (scriptPath.empty() ? std::string("line") : scriptPath) + ":" + std::to_string(line) +
                    " char:" + std::to_string(column) + "\r\n";
  out += "+ " + text.substr(lineStart, lineEnd - lineStart) + "\r\n";
  out += "+ " + std::string(column - 1, ' ') + "~\r\n";
  out += error.message + "\r\n";
  out += "    + CategoryInfo          : ParserError: (:) [], ParentContainsErrorRecordException\r\n";
  out += "    + FullyQualifiedErrorId : " + error.errorId + "\r\n";
  out += " \r\n";
  return out;
}

}  // namespace sim
