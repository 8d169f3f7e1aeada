#include "common/quote.h"

#include <cstdlib>
#include <utility>

#include "common/text.h"

namespace ferrule {

std::string SqlBracketed(std::string_view name) { return ReplaceAll(name, "]", "]]"); }

std::string SingleQuoted(std::string_view value) { return ReplaceAll(value, "'", "''"); }

std::string PsSingleQuoted(std::string_view value) {
  // U+2018, U+2019, U+201A and U+201B in UTF-8: the same two lead bytes.
  std::string out;
  for (std::size_t i = 0; i < value.size(); ++i) {
    if (value[i] == '\'') {
      out += "''";
    } else if (value.substr(i, 2) == "\xE2\x80" && i + 2 < value.size() &&
               static_cast<unsigned char>(value[i + 2]) >= 0x98 && static_cast<unsigned char>(value[i + 2]) <= 0x9B) {
      const std::string_view quote = value.substr(i, 3);
      out += quote;
      out += quote;
      i += 2;
    } else {
      out += value[i];
    }
  }
  return out;
}

std::string CmdQuotable(std::string_view value) {
  std::string text = ReplaceAll(value, "\"", "");
  // Backslashes before the closing quote would escape it for the program
  // reading its arguments: doubled, they stand for themselves.
  std::size_t trailing = 0;
  while (trailing < text.size() && text[text.size() - 1 - trailing] == '\\') ++trailing;
  text.append(trailing, '\\');
  return text;
}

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

std::string XmlEscaped(std::string_view value) {
  std::string out;
  out.reserve(value.size());
  for (char c : value) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

std::string XmlUnescaped(std::string_view text) {
  static const std::pair<std::string_view, char> kNamed[] = {
      {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}};
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    bool replaced = false;
    if (text[i] == '&') {
      for (const auto& [entity, c] : kNamed)
        if (text.substr(i, entity.size()) == entity) {
          out += c;
          i += entity.size();
          replaced = true;
          break;
        }
      const std::size_t end = text.find(';', i);
      if (!replaced && text.substr(i, 2) == "&#" && end != std::string_view::npos && end - i <= 10) {
        const bool hex = i + 2 < text.size() && (text[i + 2] == 'x' || text[i + 2] == 'X');
        const std::string digits(text.substr(i + (hex ? 3 : 2), end - i - (hex ? 3 : 2)));
        char* stop = nullptr;
        const unsigned long code = digits.empty() ? 0 : std::strtoul(digits.c_str(), &stop, hex ? 16 : 10);
        if (code > 0 && code <= 0x10FFFF && stop && *stop == '\0') {
          std::u16string unit;
          if (code >= 0x10000) {
            unit += static_cast<char16_t>(0xD800 + ((code - 0x10000) >> 10));
            unit += static_cast<char16_t>(0xDC00 + ((code - 0x10000) & 0x3FF));
          } else {
            unit += static_cast<char16_t>(code);
          }
          out += Utf16ToUtf8(unit);
          i = end + 1;
          replaced = true;
        }
      }
    }
    if (!replaced) out += text[i++];
  }
  return out;
}

std::string VbsQuoted(std::string_view value) { return ReplaceAll(value, "\"", "\"\""); }

std::string VbsChrQuoted(std::string_view value) { return ReplaceAll(value, "\"", "\" & CHR(34) & \""); }

namespace {

std::string Enclosed(char quote, const std::string& inner) { return quote + inner + quote; }

}  // namespace

std::string SqlIdentifier(std::string_view name) { return "[" + SqlBracketed(name) + "]"; }
std::string SqlLiteral(std::string_view value) { return Enclosed('\'', SingleQuoted(value)); }
std::string PsLiteral(std::string_view value) { return Enclosed('\'', PsSingleQuoted(value)); }
std::string SqlUnicodeLiteral(std::string_view value) { return "N" + SqlLiteral(value); }
std::string SqlAccountNameOfSid(std::string_view sid) { return "SUSER_SNAME(SID_BINARY(N" + SqlLiteral(sid) + "))"; }
std::string PsAccountOfSid(std::string_view sid) {
  return "(New-Object System.Security.Principal.SecurityIdentifier " + PsLiteral(sid) + ")";
}
std::string CmdArgument(std::string_view value) { return Enclosed('"', CmdQuotable(value)); }
std::string VbsLiteral(std::string_view value) { return Enclosed('"', VbsQuoted(value)); }

bool FitsCmdQuotes(std::string_view value) { return value.find_first_of("\"\r\n") == std::string_view::npos; }

bool FitsPsDoubleQuotes(std::string_view value) {
  if (value.find_first_of("\"$`\r\n") != std::string_view::npos) return false;
  // U+201C, U+201D and U+201E close a PowerShell string as "\"" does.
  for (const char* quote : {"\xE2\x80\x9C", "\xE2\x80\x9D", "\xE2\x80\x9E"})
    if (value.find(quote) != std::string_view::npos) return false;
  return true;
}

bool IsPsBareWord(std::string_view value) {
  // A leading "-" would make it a parameter name.
  if (value.empty() || value[0] == '-') return false;
  for (char c : value) {
    const bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (!alnum && std::string_view("-._:/%?=~+").find(c) == std::string_view::npos) return false;
  }
  return true;
}

}  // namespace ferrule
