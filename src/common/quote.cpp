#include "common/quote.h"

#include "common/text.h"

namespace ferrule {

std::string SqlBracketed(std::string_view name) { return ReplaceAll(name, "]", "]]"); }

std::string SingleQuoted(std::string_view value) { return ReplaceAll(value, "'", "''"); }

std::string CmdQuotable(std::string_view value) { return ReplaceAll(value, "\"", ""); }

std::string PsDoubleQuoted(std::string_view value) {
  static const char* const kSpecial[] = {"`", "$", "\"", "\xE2\x80\x9C", "\xE2\x80\x9D", "\xE2\x80\x9E"};
  std::string out;
  for (std::size_t i = 0; i < value.size();) {
    bool escaped = false;
    for (const char* special : kSpecial) {
      const std::string_view s(special);
      if (value.substr(i, s.size()) == s) {
        out += '`';
        out += s;
        i += s.size();
        escaped = true;
        break;
      }
    }
    if (!escaped) out += value[i++];
  }
  return out;
}

std::string VbsQuoted(std::string_view value) { return ReplaceAll(value, "\"", "\"\""); }

}  // namespace ferrule
