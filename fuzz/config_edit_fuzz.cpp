// EditConfigText on any configuration file: every line comes back ended by
// CR LF, the lines keep their number and order, and a line changes only as
// the attribute rule or the literal replacement says.
//
// Input: a mode byte (even: attribute, odd: replace), then key NUL value NUL
// file text.
#include "common/text.h"
#include "deploy/config.h"
#include "fuzz_input.h"

namespace {

// The lines of a file: each ends at CR, LF or CR LF; a last line without a
// terminator counts, an empty end does not.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = text.find_first_of("\r\n", pos);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(pos, end - pos));
    if (end == text.size()) break;
    pos = end + (text.compare(end, 2, "\r\n") == 0 ? 2 : 1);
  }
  return lines;
}

// One line in attribute mode, read straight off the rule.
std::string EditedLine(const std::string& line, const std::string& key, const std::string& value) {
  const std::string lower = ferrule::ToLower(line);
  if (lower.find("\"" + ferrule::ToLower(key) + "\"") == std::string::npos) return line;
  std::size_t at = lower.find("value=\"");
  if (at == std::string::npos) at = lower.find("state=\"");
  if (at == std::string::npos) return line;
  const std::size_t open = at + 6;  // "value=" and "state=" alike
  std::size_t close = line.find('"', open + 1);
  if (close == std::string::npos) close = line.size() - 1;
  return line.substr(0, open + 1) + value + line.substr(close);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const ferrule::ConfigMode mode = data[0] % 2 ? ferrule::ConfigMode::Replace : ferrule::ConfigMode::Attribute;
  const std::vector<std::string> f = ferrule::fuzz::Fields(data + 1, size - 1, 3);
  const std::string &key = f[0], &value = f[1], &text = f[2];
  const std::string out = ferrule::EditConfigText(text, key, value, mode);

  FUZZ_CHECK(text.empty() == out.empty());
  FUZZ_CHECK(out.empty() || ferrule::EndsWith(out, "\r\n"));

  const std::vector<std::string> in = Lines(text);
  std::string expected;
  for (const std::string& line : in)
    expected += (mode == ferrule::ConfigMode::Replace ? ferrule::ReplaceAllNoCase(line, key, value)
                                                      : EditedLine(line, key, value)) +
                "\r\n";
  FUZZ_CHECK(out == expected);

  // A value without line breaks leaves one CR LF per line and no other breaks.
  if (value.find_first_of("\r\n") == std::string::npos) {
    const std::vector<std::string> lines = ferrule::Split(out, "\r\n");
    FUZZ_CHECK(lines.size() == in.size() + 1 && lines.back().empty());
    for (std::size_t i = 0; i + 1 < lines.size(); ++i) FUZZ_CHECK(lines[i].find_first_of("\r\n") == std::string::npos);
  }
  // A key that is on no line changes nothing but the line ends.
  if (mode == ferrule::ConfigMode::Attribute && ferrule::ToLower(text).find(ferrule::ToLower(key)) == std::string::npos) {
    std::string same;
    for (const std::string& line : in) same += line + "\r\n";
    FUZZ_CHECK(out == same);
  }
  return 0;
}
