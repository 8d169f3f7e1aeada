#include "sysaccess/config.h"

#include <algorithm>

#include "common/quote.h"
#include "common/text.h"

namespace ferrule {

namespace {

std::string EditLine(const std::string& line, const std::string& lowerKey, const std::string& value) {
  const std::string lower = ToLower(line);
  if (lower.find("\"" + lowerKey + "\"") == std::string::npos) return line;
  std::size_t attribute = lower.find("value=\"");
  if (attribute == std::string::npos) attribute = lower.find("state=\"");
  if (attribute == std::string::npos) return line;
  const std::size_t open = line.find('"', attribute);
  std::size_t close = line.find('"', open + 1);
  if (close == std::string::npos) close = line.size() - 1;
  return line.substr(0, open + 1) + value + line.substr(close);
}

}  // namespace

bool DeclaresUtf8(const std::string& bytes) {
  if (bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) return true;
  if (bytes.compare(0, 5, "<?xml") != 0) return SanitizeUtf8(bytes) == bytes;
  const std::size_t end = bytes.find("?>");
  if (end == std::string::npos) return false;
  const std::string declaration = ToLower(bytes.substr(0, end));
  const std::size_t name = declaration.find("encoding");
  if (name == std::string::npos) return true;
  std::size_t i = name + 8;
  while (i < declaration.size() && (declaration[i] == ' ' || declaration[i] == '\t' || declaration[i] == '=')) ++i;
  if (i >= declaration.size() || (declaration[i] != '"' && declaration[i] != '\'')) return false;
  const std::size_t close = declaration.find(declaration[i], i + 1);
  const std::string encoding = declaration.substr(i + 1, close == std::string::npos ? std::string::npos : close - i - 1);
  return encoding == "utf-8" || encoding == "utf8";
}

std::optional<std::string> ReadConfigText(Host& host, const std::string& path) {
  std::optional<std::string> bytes = host.p.fs.ReadFile(path);
  if (bytes && !DeclaresUtf8(*bytes)) *bytes = host.p.sys.AnsiToUtf8(*bytes);
  else if (bytes && bytes->compare(0, 3, "\xEF\xBB\xBF") == 0) bytes->erase(0, 3);
  return bytes;
}

std::string EditConfigText(const std::string& text, const std::string& key, const std::string& value,
                           ConfigMode mode) {
  const std::string lowerKey = ToLower(key);
  std::string out;
  out.reserve(text.size() + text.size() / 16);
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = text.find_first_of("\r\n", pos);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(pos, end - pos);
    out += mode == ConfigMode::Replace ? ReplaceAllNoCase(line, key, value) : EditLine(line, lowerKey, value);
    out += "\r\n";
    if (end == text.size()) break;
    pos = end + ((text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') ? 2 : 1);
  }
  return out;
}

bool SetConfigValue(Host& host, const std::string& path, const std::string& key, const std::string& value,
                    ConfigMode mode) {
  if (!MayChange(host, "write " + key + " into " + path)) return false;
  const std::string actual = ToLower(value) == "localhost" ? host.p.sys.GetEnv("computername") : value;
  const std::optional<std::string> bytes = host.p.fs.ReadFile(path);
  if (!bytes) {
    LogLine(host, "Unable to read " + path);
    return false;
  }
  // A file that is UTF-8 by its own word stays UTF-8 (its byte-order mark,
  // if any, stays part of the first line): ANSI bytes of a value such as
  // Muller with an umlaut would make it unreadable to the product.
  const bool utf8 = DeclaresUtf8(*bytes);
  const std::string text =
      EditConfigText(utf8 ? *bytes : host.p.sys.AnsiToUtf8(*bytes), key, XmlEscaped(actual), mode);
  host.p.fs.ClearReadOnly(path);
  if (!host.p.fs.WriteFile(path, utf8 ? text : host.p.sys.Utf8ToAnsi(text))) {
    LogLine(host, "write configfile " + path + " failed");
    return false;
  }
  return true;
}

std::optional<std::string> ConfigValueOf(const std::string& text, const std::string& key) {
  const std::string pattern = "key=\"" + key + "\"";
  std::size_t at = 0;
  while ((at = text.find(pattern, at)) != std::string::npos) {
    const std::size_t end = text.find('>', at);
    const std::string element = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
    at += pattern.size();
    const std::size_t value = element.find("value=\"");
    if (value == std::string::npos) continue;
    const std::size_t start = value + 7;
    const std::size_t close = element.find('"', start);
    if (close == std::string::npos) continue;
    return element.substr(start, close - start);
  }
  return std::nullopt;
}

std::vector<std::string> ConfigKeysOf(const std::string& text) {
  std::vector<std::string> keys;
  static const std::string kKey = "key=\"";
  for (std::size_t at = text.find(kKey); at != std::string::npos; at = text.find(kKey, at)) {
    at += kKey.size();
    const std::size_t close = text.find('"', at);
    if (close == std::string::npos) break;
    std::string key = text.substr(at, close - at);
    if (std::find(keys.begin(), keys.end(), key) == keys.end()) keys.push_back(std::move(key));
  }
  return keys;
}

}  // namespace ferrule
