// What LookupAccount reads from any output file: never a line holding the
// argument, never text with a line break, and nothing padded with blanks.
#include "common/text.h"
#include "sysaccess/accounts.h"
#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::string> fields = ferrule::fuzz::Fields(data, size, 2);
  const std::string& argument = fields[0];
  const std::string& text = fields[1];
  const std::string result = ferrule::ReadLookupAccountOutput(text, argument);
  FUZZ_CHECK(result.find('\n') == std::string::npos);
  FUZZ_CHECK(result.find('\r') == std::string::npos);
  FUZZ_CHECK(result == ferrule::TrimWhite(result));
  FUZZ_CHECK(result.empty() || text.find(result) != std::string::npos);
  return 0;
}
