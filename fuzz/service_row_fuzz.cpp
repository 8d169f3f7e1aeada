// ReadServiceRow and ServiceRowText, twice an input.
//
// On any registry content of a service (values of any type and any bytes):
// the row is line-feed fields ending in a line feed, the service's own name
// is its third field when no name holds a line feed, and a listed service is
// one in a known state.
//
// On a service written the way Windows keeps one (Start a DWORD, ImagePath an
// expandable string, DisplayName a string, DependOnService a multi-string,
// each present or not), the row is what that content says, field by field:
// the display name (the service name when there is none or no Start), the
// state's word, the name, the image path up to its first "$" (an instance
// argument), then each dependency in a field of its own (one empty field
// for none); and the service is listed unless it is disabled, in no known
// state or has an indirect ("@file,-id") display name.
//
// Input: a state byte, then the service name and the values Start,
// DependOnService, ImagePath and displayname, each a length byte and that
// many bytes; a value is a type byte and the raw bytes the registry holds (an
// empty value: it is missing). The composed service reads the same bytes as
// choices.
#include <algorithm>

#include "common/text.h"
#include "fake/fake_machine.h"
#include "fuzz_input.h"
#include "services/inventory.h"
#include "shell/app.h"

namespace {

using ferrule::fuzz::Folded;

constexpr std::uint32_t kTypes[] = {ferrule::kRegSz,       ferrule::kRegExpandSz, ferrule::kRegMultiSz,
                                    ferrule::kRegDword,    ferrule::kRegQword,    ferrule::kRegBinary,
                                    ferrule::kRegNone};

const std::string kKeyBase = "SYSTEM\\CurrentControlSet\\Services\\";

// SERVICE_STOPPED (1) to SERVICE_PAUSED (7), as the list shows them.
const char* const kStateWords[] = {"",        "stopped",          "start pending", "stop pending",
                                   "running", "continue pending", "pause pending", "paused"};

struct Program {
  ferrule::testing::FakeMachine machine;
  ferrule::Platform platform = machine.platform();
  ferrule::App app{platform, machine};
};

std::vector<std::uint8_t> Utf16(const std::string& ascii, bool terminated) {
  std::vector<std::uint8_t> bytes;
  for (char c : ascii) {
    bytes.push_back(static_cast<std::uint8_t>(c));
    bytes.push_back(0);
  }
  if (terminated) bytes.insert(bytes.end(), {0, 0});
  return bytes;
}

// Returns the service's name.
std::string RawService(Program& program, const std::uint8_t* data, std::size_t size) {
  const int state = data[0] % 9;
  std::vector<std::string> f;
  for (std::size_t at = 1; f.size() < 5;) {
    const std::size_t length = at < size ? std::min<std::size_t>(data[at], size - at - 1) : 0;
    f.emplace_back(at < size ? reinterpret_cast<const char*>(data + at + 1) : "", length);
    at += 1 + length;
  }
  const std::string name = f[0].empty() ? "svc" : f[0];
  static const char* const kValues[] = {"Start", "DependOnService", "ImagePath", "displayname"};

  for (int i = 0; i < 4; ++i) {
    const std::string& field = f[i + 1];
    if (field.empty()) continue;
    ferrule::RegValue value;
    value.type = kTypes[static_cast<unsigned char>(field[0]) % std::size(kTypes)];
    value.data.assign(field.begin() + 1, field.end());
    program.machine.SetRegValue(kKeyBase + name, kValues[i], value);
  }
  bool listed = false;
  const std::string row = ferrule::ServiceRowText(ferrule::ReadServiceRow(program.app, name, state, &listed));
  FUZZ_CHECK(ferrule::EndsWith(row, "\n"));
  if (listed) FUZZ_CHECK(state >= 1 && state <= 7);
  if (name.find('\n') == std::string::npos && row.find('\n') != std::string::npos) {
    // The display name may hold line feeds; the name is the field after the state's word.
    const std::string wordAndName = std::string("\n") + kStateWords[state >= 1 && state <= 7 ? state : 0] + "\n" + name + "\n";
    FUZZ_CHECK(row.find(wordAndName) != std::string::npos);
  }
  return name;
}

// Names and texts of services: printable, without line feeds or "%" (an
// expandable string would name a variable).
constexpr std::string_view kText = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 ._-$@,\\:\"()";

// On the machine of the raw service, under another name.
void ComposedService(Program& program, const std::string& rawName, const std::uint8_t* data, std::size_t size) {
  ferrule::fuzz::Choices in(data, size);
  const int state = static_cast<int>(in.Below(9));
  const std::string name = "c" + in.Text(12, "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789$_-.");
  if (Folded(name) == Folded(rawName)) return;
  const std::string key = kKeyBase + name;

  const bool hasStart = in.Byte() % 4 != 0;
  const std::uint32_t start = static_cast<std::uint32_t>(in.Below(6));
  if (hasStart) {
    ferrule::RegValue value{ferrule::kRegDword, {static_cast<std::uint8_t>(start), 0, 0, 0}};
    program.machine.SetRegValue(key, "Start", value);
  }
  const std::string image = in.Byte() % 4 ? in.Text(40, kText) : "";
  if (!image.empty()) program.machine.SetRegValue(key, "ImagePath", {ferrule::kRegExpandSz, Utf16(image, true)});
  std::string display = in.Byte() % 3 ? in.Text(20, kText) : "";
  if (in.Byte() % 5 == 0) display = "@%SystemRoot%\\system32\\svc.dll,-" + std::to_string(in.Byte());
  if (!display.empty()) program.machine.SetRegValue(key, "DisplayName", {ferrule::kRegSz, Utf16(display, true)});
  std::vector<std::string> dependencies(in.Below(4));
  std::string multi;
  for (std::string& dependency : dependencies) {
    dependency = in.Text(10, "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789$_");
    if (dependency.empty()) dependency = "dep";
    multi += dependency + std::string(1, '\0');
  }
  if (!dependencies.empty())
    program.machine.SetRegValue(key, "DependOnService", {ferrule::kRegMultiSz, Utf16(multi, true)});

  bool listed = false;
  const std::string row = ferrule::ServiceRowText(ferrule::ReadServiceRow(program.app, name, state, &listed));

  // Without Start the service's other values are not looked at.
  const std::string shownName = hasStart && !display.empty() ? display : name;
  const std::string path = hasStart ? image.substr(0, image.find('$')) : "";
  std::vector<std::string> expected = {shownName, kStateWords[state >= 1 && state <= 7 ? state : 0], name, path};
  expected.insert(expected.end(), dependencies.begin(), dependencies.end());
  if (dependencies.empty()) expected.emplace_back();
  std::string expectedRow;
  for (const std::string& field : expected) expectedRow += field + "\n";
  FUZZ_CHECK(row == expectedRow);
  const bool disabled = hasStart && start == 4;
  FUZZ_CHECK(listed == (!disabled && state >= 1 && state <= 7 && shownName.front() != '@'));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  Program program;
  ComposedService(program, RawService(program, data, size), data, size);
  return 0;
}
