// ParseNetUseLine, twice an input.
//
// On the input as any line: a mapping is a drive letter that the line shows
// before a colon, and a remote path that the line holds (one column: no run
// of two blanks inside, no outer blanks, one line) and that can be handed to
// `net use X: "..."`.
//
// On a line composed from the input the way `net use` lists a connection
// (status, local name, remote path, network, in their columns; a remote
// path too long for its column ends the line and the network follows on the
// next one): the mapping is exactly that letter and that path.
#include <algorithm>

#include "common/quote.h"
#include "common/text.h"
#include "fuzz_input.h"
#include "shell/startup.h"

namespace {

// Any line: what a mapping must hold, however it was read.
void CheckAnyLine(const std::string& line) {
  const std::optional<ferrule::NetUseMapping> mapping = ferrule::ParseNetUseLine(line);
  if (!mapping) return;

  FUZZ_CHECK(mapping->driveLetter.size() == 1);
  FUZZ_CHECK(mapping->driveLetter != " ");
  FUZZ_CHECK(line.find(mapping->driveLetter + ":") != std::string::npos);

  std::string blanked = line;
  std::replace(blanked.begin(), blanked.end(), '\r', ' ');
  std::replace(blanked.begin(), blanked.end(), '\n', ' ');
  const std::string& remote = mapping->remotePath;
  FUZZ_CHECK(ferrule::StartsWith(remote, "\\\\"));
  FUZZ_CHECK(remote.front() != ' ' && remote.back() != ' ');
  FUZZ_CHECK(remote.find_first_of("\r\n") == std::string::npos);
  // The line holds it after its letter.
  FUZZ_CHECK(blanked.find(remote, line.find(mapping->driveLetter + ":") + 2) != std::string::npos);
  if (line.find_first_of("\r\n") == std::string::npos) FUZZ_CHECK(remote.find("  ") == std::string::npos);

  // What the carried-over mapping runs keeps its quotes balanced.
  const std::string argument = ferrule::CmdArgument(remote);
  FUZZ_CHECK(std::count(argument.begin(), argument.end(), '"') == 2);
}

std::string Padded(std::string text, std::size_t width) {
  if (text.size() < width) text.append(width - text.size(), ' ');
  return text;
}

// Characters of server and share names; the blank only alone between others.
constexpr std::string_view kNameCharacters =
    "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-_.$'&()!#%,;@^{}~+= ";

std::string Name(ferrule::fuzz::Choices& in) {
  std::string name = in.Text(20, kNameCharacters);
  std::string single;
  for (char c : name)
    if (c != ' ' || (!single.empty() && single.back() != ' ')) single += c;
  while (!single.empty() && single.back() == ' ') single.pop_back();
  return single.empty() ? "s" : single;
}

void CheckListedLine(ferrule::fuzz::Choices& in) {
  static const char* const kStatus[] = {"OK", "Disconnected", "Unavailable", "Reconnecting", ""};
  static const char* const kNetworks[] = {"Microsoft Windows Network", "Web Client Network"};
  const std::string status = kStatus[in.Below(std::size(kStatus))];
  const char letter = static_cast<char>('A' + in.Below(26));
  std::string remote = "\\\\" + Name(in) + "\\" + Name(in);
  for (std::size_t depth = in.Below(3); depth > 0; --depth) remote += "\\" + Name(in);
  const std::string network = kNetworks[in.Below(std::size(kNetworks))];

  std::string line = Padded(status, 13) + Padded(std::string(1, letter) + ":", 10);
  line += remote.size() + 2 <= 25 ? Padded(remote, 25) + network : remote;
  if (in.Byte() % 2) line += "\r";  // as read from a file with CR LF line ends

  const std::optional<ferrule::NetUseMapping> mapping = ferrule::ParseNetUseLine(line);
  FUZZ_CHECK(mapping.has_value());
  FUZZ_CHECK(mapping->driveLetter == std::string(1, letter));
  FUZZ_CHECK(mapping->remotePath == remote);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  CheckAnyLine(std::string(reinterpret_cast<const char*>(data), size));
  ferrule::fuzz::Choices choices(data, size);
  CheckListedLine(choices);
  return 0;
}
