// MakeInstanceName on any installation ID: the ID with each character
// outside a-z, 0-9, "_" and "-" made one "_", then the credential suffix; cut
// to 30 characters (the suffix kept) when the user shortens a longer name.
//
// Input: a byte for the credential suffix and the answer to the question
// (Yes, No, Cancel), then the installation ID.
#include "common/text.h"
#include "fake/fake_machine.h"
#include "fuzz_input.h"
#include "product/instances.h"

namespace {

bool Allowed(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}

// The ID as an instance name wants it, character by character: every byte
// but the continuation bytes of a sequence that a lead byte opened is one
// character, kept when allowed, else "_".
std::string Expected(const std::string& id) {
  std::string name;
  for (std::size_t i = 0; i < id.size(); ++i) {
    name += Allowed(id[i]) ? id[i] : '_';
    if (static_cast<unsigned char>(id[i]) >= 0xC0)
      while (i + 1 < id.size() && (static_cast<unsigned char>(id[i + 1]) & 0xC0) == 0x80) ++i;
  }
  return name;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  static const char* const kTypes[] = {"Windows", "UserName", "NavUserPassword", "AccessControlService"};
  static const char* const kSuffixes[] = {"", "_UN", "_UP", "_AAD"};
  static const ferrule::MsgAnswer kAnswers[] = {ferrule::MsgAnswer::Yes, ferrule::MsgAnswer::No,
                                                ferrule::MsgAnswer::Cancel};
  const std::string type = kTypes[data[0] % 4];
  const std::string suffix = kSuffixes[data[0] % 4];
  const ferrule::MsgAnswer answer = kAnswers[(data[0] / 4) % 3];
  const std::string id(reinterpret_cast<const char*>(data + 1), size - 1);

  ferrule::testing::FakeMachine machine;
  ferrule::Platform platform = machine.platform();
  struct : ferrule::LogSink {
    void Line(const std::string&) override {}
    void Lines(const std::vector<std::string>&) override {}
    void TonedLine(const std::string&, ferrule::LogTone) override {}
    void Status(int, const std::string&) override {}
  } log;
  ferrule::CommandRun run;
  ferrule::MachineTools tools;
  ferrule::Host host{platform, log, run, tools};
  machine.messageAnswers.push_back(answer);

  const std::string name = ferrule::MakeInstanceName(host, id, type, ferrule::Answer::Ask);
  const std::string full = Expected(id) + suffix;

  if (full.size() <= 30) {
    FUZZ_CHECK(machine.messages.empty());
    FUZZ_CHECK(name == full);
  } else {
    FUZZ_CHECK(machine.messages.size() == 1 && machine.messages[0].caption == "Name to long");
    if (answer == ferrule::MsgAnswer::Yes) FUZZ_CHECK(name == full.substr(0, 30 - suffix.size()) + suffix);
    if (answer == ferrule::MsgAnswer::No) FUZZ_CHECK(name == full);
    if (answer == ferrule::MsgAnswer::Cancel) FUZZ_CHECK(name.empty());
  }
  return 0;
}
