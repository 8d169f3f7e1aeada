#include "common/quote.h"

#include "common/text.h"

namespace ferrule {

std::string SqlBracketed(std::string_view name) { return ReplaceAll(name, "]", "]]"); }

std::string SingleQuoted(std::string_view value) { return ReplaceAll(value, "'", "''"); }

std::string CmdQuotable(std::string_view value) {
  std::string text = ReplaceAll(value, "\"", "");
  // Backslashes before the closing quote would escape it for the program
  // reading its arguments: doubled, they stand for themselves.
  std::size_t trailing = 0;
  while (trailing < text.size() && text[text.size() - 1 - trailing] == '\\') ++trailing;
  text.append(trailing, '\\');
  return text;
}

std::string VbsQuoted(std::string_view value) { return ReplaceAll(value, "\"", "\"\""); }

}  // namespace ferrule
