// ServerFolderOfImagePath on any service image path: a folder ending in one
// backslash, without quotes, that reduces to itself again.
#include "common/text.h"
#include "fuzz_input.h"
#include "product/location.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string imagePath(reinterpret_cast<const char*>(data), size);
  const std::string folder = ferrule::ServerFolderOfImagePath(imagePath);
  if (folder.empty()) return 0;

  FUZZ_CHECK(folder.back() == '\\');
  FUZZ_CHECK(folder == "\\" || !ferrule::EndsWith(folder, "\\\\"));
  FUZZ_CHECK(folder.find('"') == std::string::npos);
  FUZZ_CHECK(folder.front() != ' ');
  FUZZ_CHECK(folder.size() <= imagePath.size() + 1);
  // The server program in that folder leads back to the same folder (unless
  // the folder itself holds the " $" that starts an instance argument).
  if (folder.find(" $") == std::string::npos)
    FUZZ_CHECK(ferrule::ServerFolderOfImagePath(folder + "Microsoft.Dynamics.Nav.Server.exe") == folder);
  return 0;
}
