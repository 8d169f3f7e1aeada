// ParseNetUseLine on any line of a saved `net use` listing: a mapping is a
// drive letter and a UNC path that can be handed to `net use X: "..."`.
#include <algorithm>

#include "common/quote.h"
#include "common/text.h"
#include "fuzz_input.h"
#include "shell/startup.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string line(reinterpret_cast<const char*>(data), size);
  const std::optional<ferrule::NetUseMapping> mapping = ferrule::ParseNetUseLine(line);
  if (!mapping) return 0;

  // The letter is the character before the first colon, after a blank.
  FUZZ_CHECK(mapping->driveLetter.size() == 1);
  FUZZ_CHECK(mapping->driveLetter != " ");
  const std::size_t colon = line.find(':');
  FUZZ_CHECK(colon != std::string::npos && colon >= 2 && line[colon - 2] == ' ');
  FUZZ_CHECK(mapping->driveLetter[0] == line[colon - 1]);

  // The remote path: a share name from the line, one line, no outer blanks.
  const std::string& remote = mapping->remotePath;
  FUZZ_CHECK(ferrule::StartsWith(remote, "\\\\"));
  FUZZ_CHECK(remote == ferrule::Trim(remote));
  FUZZ_CHECK(remote.find_first_of("\r\n") == std::string::npos);
  FUZZ_CHECK(remote.size() <= line.size());

  // What the carried-over mapping runs keeps its quotes balanced.
  const std::string argument = "\"" + ferrule::CmdQuotable(remote) + "\"";
  FUZZ_CHECK(std::count(argument.begin(), argument.end(), '"') == 2);
  return 0;
}
