// The site of any line's first double-quoted text: the text right after the
// first quote, up to the first "/" or the closing quote (or the line's end);
// never a quote or a slash in it.
#include "fuzz_input.h"
#include "product/iis.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string line(reinterpret_cast<const char*>(data), size);
  const std::string site = ferrule::AppCmdQuotedSite(line);
  const std::size_t open = line.find('"');
  if (open == std::string::npos) {
    FUZZ_CHECK(site.empty());
    return 0;
  }
  FUZZ_CHECK(site.find('"') == std::string::npos);
  FUZZ_CHECK(site.find('/') == std::string::npos);
  // It stands right after the quote, and the line goes on with what ends it.
  FUZZ_CHECK(line.compare(open + 1, site.size(), site) == 0);
  const std::size_t after = open + 1 + site.size();
  FUZZ_CHECK(after == line.size() || line[after] == '/' || line[after] == '"');
  return 0;
}
