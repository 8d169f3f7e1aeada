#include "sysaccess/encodings.h"

#include "common/text.h"

namespace ferrule {

namespace {

constexpr char kUtf8Bom[] = "\xEF\xBB\xBF";

bool StartsWithBom(const std::string& bytes) { return bytes.compare(0, 3, kUtf8Bom) == 0; }

// The characters of a UTF-8 text, one string each.
std::vector<std::string> CharactersOf(const std::string& text) {
  std::vector<std::string> characters;
  for (std::size_t i = 0; i < text.size();) {
    std::size_t length = 1;
    while (i + length < text.size() && (static_cast<unsigned char>(text[i + length]) & 0xC0) == 0x80) ++length;
    characters.push_back(text.substr(i, length));
    i += length;
  }
  return characters;
}

}  // namespace

std::string Encode(System& sys, Encoding encoding, const std::string& text) {
  switch (encoding) {
    case Encoding::Utf8: return text;
    case Encoding::Utf8Bom: return kUtf8Bom + text;
    case Encoding::Ansi: return sys.Utf8ToAnsi(text);
    case Encoding::Oem: break;
  }
  // The program writes nothing in the OEM code page: no tool it writes for
  // reads it where a better form exists.
  return sys.Utf8ToAnsi(text);
}

std::string Decode(System& sys, Encoding encoding, const std::string& bytes) {
  switch (encoding) {
    case Encoding::Utf8:
    case Encoding::Utf8Bom: return SanitizeUtf8(StartsWithBom(bytes) ? bytes.substr(3) : bytes);
    case Encoding::Ansi: return sys.AnsiToUtf8(bytes);
    case Encoding::Oem: return sys.OemToUtf8(bytes);
  }
  return bytes;
}

std::string Unencodable(System& sys, Encoding encoding, const std::string& text) {
  if (encoding == Encoding::Utf8 || encoding == Encoding::Utf8Bom) return "";
  std::string lacking;
  for (const std::string& character : CharactersOf(text)) {
    if (static_cast<unsigned char>(character[0]) < 0x80) continue;
    if (sys.AnsiToUtf8(sys.Utf8ToAnsi(character)) == character) continue;
    if (lacking.find(character) == std::string::npos) lacking += character;
  }
  return lacking;
}

bool WriteToolFile(Host& host, const std::string& path, const std::string& text, Encoding encoding) {
  const std::string lacking = Unencodable(host.p.sys, encoding, text);
  if (!lacking.empty())
    return Refuse(host, "The text for " + path,
                  "holds characters the ANSI code page cannot hold, which the tool would read as others", lacking);
  return host.p.fs.WriteFile(path, Encode(host.p.sys, encoding, text));
}

std::string DecodeEditedText(System& sys, const std::string& bytes) {
  if (StartsWithBom(bytes)) return bytes.substr(3);
  if (SanitizeUtf8(bytes) == bytes) return bytes;
  return sys.AnsiToUtf8(bytes);
}

Refusal OneLineRefusal(const std::string& value) {
  if (value.find_first_of("|\r\n") == std::string::npos) return {};
  return {"holds a line break or \"|\"", ReplaceAll(ReplaceAll(value, "\r", "\\r"), "\n", "\\n")};
}

bool IsOneLineValue(Host& host, const std::string& what, const std::string& value) {
  const Refusal refusal = OneLineRefusal(value);
  return !refusal || Refuse(host, what, refusal.why, refusal.shown);
}

}  // namespace ferrule
