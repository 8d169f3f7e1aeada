// The site name of any appcmd "list app" line: a piece of the line before
// its first "/", after its first double quote.
#include "deploy/webclient.h"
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
  FUZZ_CHECK(head.find(site) != std::string::npos);
  return 0;
}
