// FindInIndex on any index text: with the list separator "|" the result is
// exactly the matching items of the list, taken whole; with any separator a
// result is empty just when "<name> not found" is logged.
//
// Input: a flags byte (bit 0: all; bit 1: the separator is the third field,
// else "|"), then name NUL list NUL separator.
#include "common/text.h"
#include "fake/fake_machine.h"
#include "fuzz_input.h"
#include "shell/app.h"
#include "sysaccess/fileindex.h"

namespace {

struct Program {
  ferrule::testing::FakeMachine machine;
  ferrule::Platform platform = machine.platform();
  ferrule::App app{platform, machine};
};

// The items of list + "|" that contain the name, compared case-blind.
std::vector<std::string> Matches(const std::string& list, const std::string& name) {
  std::vector<std::string> matches;
  for (const std::string& item : ferrule::ListItems(list + "|"))
    if (ferrule::ContainsNoCase(item, name)) matches.push_back(item);
  return matches;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Program program;
  if (size == 0) return 0;
  const bool all = data[0] & 1;
  const bool ownSeparator = data[0] & 2;
  const std::vector<std::string> f = ferrule::fuzz::Fields(data + 1, size - 1, 3);
  const std::string &name = f[0], &list = f[1];
  const std::string separator = ownSeparator ? f[2] : "|";

  program.machine.logLines.clear();
  program.machine.logText.clear();
  const std::string result = ferrule::FindInIndex(program.app, list, name, separator, all);

  const std::vector<std::string>& log = program.machine.logLines;
  if (result.empty()) {
    FUZZ_CHECK(log.size() == 1 && ferrule::EndsWith(log[0], " " + ferrule::ToLower(name) + " not found"));
  } else {
    FUZZ_CHECK(log.empty());
  }
  if (!ownSeparator && !name.empty() && name.find('|') == std::string::npos) {
    const std::vector<std::string> matches = Matches(list, name);
    std::string expected;
    if (!all && !matches.empty()) expected = matches[0];
    if (all)
      for (const std::string& item : matches) expected += item + "|";
    FUZZ_CHECK(result == expected);
  }
  return 0;
}
