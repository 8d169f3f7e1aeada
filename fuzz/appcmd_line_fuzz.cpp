// The site name of any appcmd "list app" line: all of the line before its
// first "/" that follows its first double quote.
#include "product/iis.h"
#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string line(reinterpret_cast<const char*>(data), size);
  const std::string site = ferrule::AppCmdSiteName(line);
  const std::string head = line.substr(0, line.find('/'));
  if (head.find('"') == std::string::npos) {
    FUZZ_CHECK(site.empty());
    return 0;
  }
  FUZZ_CHECK(site.find('/') == std::string::npos);
  // All of the head after its first quote, not just some piece of it.
  FUZZ_CHECK(site == head.substr(head.find('"') + 1));
  return 0;
}
