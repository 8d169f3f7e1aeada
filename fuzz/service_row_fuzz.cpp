// ServiceRowText on any registry content of a service: the row keeps its
// line-feed fields in place and the program path is the image path cut
// before its first "$".
//
// Input: a state byte, then the service name and the values Start,
// DependOnService, ImagePath and displayname, each a length byte and that
// many bytes; a value is a type byte and the raw bytes the registry holds
// (an empty value: it is missing).
#include <algorithm>

#include "common/text.h"
#include "fake/fake_machine.h"
#include "fuzz_input.h"
#include "services/inventory.h"
#include "shell/app.h"
#include "sysaccess/registry.h"

namespace {

constexpr std::uint32_t kTypes[] = {ferrule::kRegSz,       ferrule::kRegExpandSz, ferrule::kRegMultiSz,
                                    ferrule::kRegDword,    ferrule::kRegQword,    ferrule::kRegBinary,
                                    ferrule::kRegNone};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const int state = data[0] % 9;
  std::vector<std::string> f;
  for (std::size_t at = 1; f.size() < 5;) {
    const std::size_t length = at < size ? std::min<std::size_t>(data[at], size - at - 1) : 0;
    f.emplace_back(at < size ? reinterpret_cast<const char*>(data + at + 1) : "", length);
    at += 1 + length;
  }
  const std::string name = f[0].empty() ? "svc" : f[0];
  const std::string key = "SYSTEM\\CurrentControlSet\\Services\\" + name;
  static const char* const kValues[] = {"Start", "DependOnService", "ImagePath", "displayname"};

  ferrule::testing::FakeMachine machine;
  ferrule::Platform platform = machine.platform();
  ferrule::App app(platform);
  for (int i = 0; i < 4; ++i) {
    const std::string& field = f[i + 1];
    if (field.empty()) continue;
    ferrule::RegValue value;
    value.type = kTypes[static_cast<unsigned char>(field[0]) % std::size(kTypes)];
    value.data.assign(field.begin() + 1, field.end());
    machine.SetRegValue(key, kValues[i], value);
  }

  bool listed = false;
  const std::string row = ferrule::ServiceRowText(app, name, state, &listed);

  auto read = [&](const char* value) { return ferrule::RegReadValue(platform, ferrule::RegRoot::LocalMachine, key, value); };
  const std::string start = read("Start");
  const std::string image = start.empty() ? "" : read("ImagePath");
  std::string display = start.empty() ? "" : read("displayname");
  if (display.empty()) display = name;

  FUZZ_CHECK(ferrule::EndsWith(row, "\n"));
  if (listed) FUZZ_CHECK(start != "4" && state >= 1 && state <= 7 && !ferrule::StartsWith(display, "@"));
  if (start != "4" && state >= 1 && state <= 7 && !ferrule::StartsWith(display, "@")) FUZZ_CHECK(listed);

  const std::string program = image.substr(0, image.find('$'));
  if ((display + name + program).find('\n') == std::string::npos) {
    const std::vector<std::string> fields = ferrule::Split(row, "\n");
    FUZZ_CHECK(fields.size() >= 6 && fields.back().empty());
    FUZZ_CHECK(fields[0] == display);
    FUZZ_CHECK(fields[2] == name);
    FUZZ_CHECK(fields[3] == program);
    FUZZ_CHECK(fields[3].find('$') == std::string::npos);
    FUZZ_CHECK(ferrule::StartsWith(image, fields[3]));
  }
  return 0;
}
