// EditConfigText on any configuration file: every line comes back ended by
// CR LF, in number and order, and a line changes only where the edit may
// change it: in attribute mode the first value (else state) attribute of a
// line that names the key in double quotes, in replace mode each occurrence
// of the key, leftmost first.
//
// The result is not computed a second way. The edit runs once more with a
// marker byte as the value, which shows where values went: the line around
// each marker must be the old line around the part that was replaced, that
// part must be what the mode allows, and the real value must sit exactly
// where the markers sit. An attribute edit done twice is done once.
//
// Input: a mode byte (even: attribute, odd: replace), then key NUL value NUL
// file text.
#include "common/text.h"
#include "sysaccess/config.h"
#include "fuzz_input.h"

namespace {

using ferrule::fuzz::Folded;

constexpr char kMarker = '\x01';

// The lines of a text: every line end made a LF first, then cut there; an
// empty end after the last line end is no line.
std::vector<std::string> Lines(const std::string& text) {
  std::string unix;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\r') {
      unix += text[i];
    } else {
      unix += '\n';
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    }
  }
  std::vector<std::string> lines;
  std::string line;
  for (char c : unix) {
    if (c != '\n') {
      line += c;
      continue;
    }
    lines.push_back(line);
    line.clear();
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

// A result's lines, each of which must have ended with CR LF.
std::vector<std::string> ResultLines(const std::string& out) {
  std::vector<std::string> lines = ferrule::Split(out, "\r\n");
  FUZZ_CHECK(!lines.empty() && lines.back().empty());
  lines.pop_back();
  return lines;
}

std::vector<std::string> Pieces(const std::string& line) {
  std::vector<std::string> pieces(1);
  for (char c : line) {
    if (c == kMarker) pieces.emplace_back();
    else pieces.back() += c;
  }
  return pieces;
}

std::string Joined(const std::vector<std::string>& pieces, const std::string& with) {
  std::string out;
  for (std::size_t i = 0; i < pieces.size(); ++i) out += (i ? with : "") + pieces[i];
  return out;
}

// Attribute mode, one line: `marked` is the line edited with the marker.
void CheckAttributeLine(const std::string& in, const std::string& marked, const std::string& out,
                        const std::string& key, const std::string& value) {
  const std::string folded = Folded(in);
  std::size_t attribute = folded.find("value=\"");
  if (attribute == std::string::npos) attribute = folded.find("state=\"");
  if (folded.find("\"" + Folded(key) + "\"") == std::string::npos || attribute == std::string::npos) {
    FUZZ_CHECK(marked == in);
    FUZZ_CHECK(out == in);
    return;
  }
  const std::vector<std::string> pieces = Pieces(marked);
  FUZZ_CHECK(pieces.size() == 2);
  const std::string &before = pieces[0], &after = pieces[1];
  // Everything up to the attribute's opening quote stays; what follows the
  // old value stays: from its closing quote on, or, with none, the line's
  // last character.
  FUZZ_CHECK(before == in.substr(0, attribute + 7));
  const std::size_t close = in.find('"', attribute + 7);
  FUZZ_CHECK(after == in.substr(close != std::string::npos ? close : in.size() - 1));
  FUZZ_CHECK(out == before + value + after);
}

// Replace mode, one line: the marked line cut at its markers gives the
// pieces of the old line between the occurrences of the key.
void CheckReplaceLine(const std::string& in, const std::string& marked, const std::string& out,
                      const std::string& key, const std::string& value) {
  const std::vector<std::string> pieces = Pieces(marked);
  const std::string foldedKey = Folded(key);
  std::size_t at = 0;
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    FUZZ_CHECK(at + pieces[i].size() <= in.size() && in.compare(at, pieces[i].size(), pieces[i]) == 0);
    at += pieces[i].size();
    if (i + 1 == pieces.size()) {
      // No occurrence is left after the last one replaced.
      FUZZ_CHECK(Folded(pieces[i]).find(foldedKey) == std::string::npos);
      break;
    }
    // Each replaced text is the key, and the first occurrence from there.
    FUZZ_CHECK(at + key.size() <= in.size());
    FUZZ_CHECK(Folded(in.substr(at, key.size())) == foldedKey);
    FUZZ_CHECK(Folded(pieces[i] + in.substr(at, key.size())).find(foldedKey) == pieces[i].size());
    at += key.size();
  }
  FUZZ_CHECK(at == in.size());
  FUZZ_CHECK(out == Joined(pieces, value));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const ferrule::ConfigMode mode = data[0] % 2 ? ferrule::ConfigMode::Replace : ferrule::ConfigMode::Attribute;
  const std::vector<std::string> f = ferrule::fuzz::Fields(data + 1, size - 1, 3);
  const std::string &key = f[0], &value = f[1], &text = f[2];
  const std::string out = ferrule::EditConfigText(text, key, value, mode);

  FUZZ_CHECK(text.empty() == out.empty());
  if (text.empty()) return 0;
  FUZZ_CHECK(ferrule::EndsWith(out, "\r\n"));

  const std::vector<std::string> in = Lines(text);
  // With breaks in the value or the key the lines no longer line up; the
  // markers need a text without them.
  if (value.find_first_of("\r\n") != std::string::npos || key.find_first_of("\r\n") != std::string::npos ||
      (text + key).find(kMarker) != std::string::npos) {
    return 0;
  }
  const std::vector<std::string> lines = ResultLines(out);
  const std::vector<std::string> marked = ResultLines(ferrule::EditConfigText(text, key, std::string(1, kMarker), mode));
  FUZZ_CHECK(lines.size() == in.size());
  FUZZ_CHECK(marked.size() == in.size());
  for (std::size_t i = 0; i < in.size(); ++i) {
    if (mode == ferrule::ConfigMode::Attribute) CheckAttributeLine(in[i], marked[i], lines[i], key, value);
    else if (key.empty()) FUZZ_CHECK(lines[i] == in[i] && marked[i] == in[i]);
    else CheckReplaceLine(in[i], marked[i], lines[i], key, value);
  }

  // Setting an attribute that already holds the value changes nothing (for
  // a value that cannot open another attribute).
  if (mode == ferrule::ConfigMode::Attribute && value.find_first_of("\"=") == std::string::npos)
    FUZZ_CHECK(ferrule::EditConfigText(out, key, value, mode) == out);
  return 0;
}
