// MakeInstanceName on any installation ID: only allowed characters, one
// "_" for each character replaced, and at most 30 characters unless the
// user keeps the long name.
//
// Input: a byte for the credential suffix and the answer to the question
// (Yes, No, Cancel), then the installation ID.
#include "common/text.h"
#include "fake/fake_machine.h"
#include "fuzz_input.h"
#include "product/instances.h"
#include "shell/app.h"
#include "shell/layout.h"

namespace {

bool Allowed(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}

// Characters of a UTF-8 text: every byte but the continuation bytes of a
// sequence that a lead byte opened.
std::size_t Characters(const std::string& text) {
  std::size_t count = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    ++count;
    if (static_cast<unsigned char>(text[i]) >= 0xC0)
      while (i + 1 < text.size() && (static_cast<unsigned char>(text[i + 1]) & 0xC0) == 0x80) ++i;
  }
  return count;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  static const char* const kSuffixes[] = {"", "_UN", "_UP", "_AAD"};
  static const ferrule::MsgAnswer kAnswers[] = {ferrule::MsgAnswer::Yes, ferrule::MsgAnswer::No,
                                                ferrule::MsgAnswer::Cancel};
  const std::string suffix = kSuffixes[data[0] % 4];
  const ferrule::MsgAnswer answer = kAnswers[(data[0] / 4) % 3];
  const std::string id(reinterpret_cast<const char*>(data + 1), size - 1);

  ferrule::testing::FakeMachine machine;
  ferrule::Platform platform = machine.platform();
  ferrule::App app(platform);
  machine.controls[ferrule::kInstallationId].text = id;
  machine.messageAnswers.push_back(answer);

  const std::string name = ferrule::MakeInstanceName(app, suffix);
  const std::size_t full = Characters(id) + suffix.size();

  if (full <= 30) {
    FUZZ_CHECK(machine.messages.empty());
    FUZZ_CHECK(name.size() == full);
  } else {
    FUZZ_CHECK(machine.messages.size() == 1 && machine.messages[0].caption == "Name to long");
    if (answer == ferrule::MsgAnswer::Yes) FUZZ_CHECK(name.size() == 30);
    if (answer == ferrule::MsgAnswer::No) FUZZ_CHECK(name.size() == full);
    if (answer == ferrule::MsgAnswer::Cancel) FUZZ_CHECK(name.empty());
  }
  for (char c : name) FUZZ_CHECK(Allowed(c));
  FUZZ_CHECK(name.empty() || ferrule::EndsWith(name, suffix));
  // Allowed characters stay where they were.
  const std::string sanitized = ferrule::SanitizeInstanceName(id);
  for (std::size_t i = 0; i < name.size() && i < sanitized.size() && i < id.size(); ++i)
    if (ferrule::SanitizeInstanceName(id.substr(0, i)).size() == i && Allowed(id[i]) && i + suffix.size() < name.size())
      FUZZ_CHECK(name[i] == id[i]);
  return 0;
}
