#include "navfacts.h"

#include "machine.h"
#include "text.h"

namespace sim {

namespace {

std::string FactsPath() { return SimFolder() + "\\navapps.txt"; }

}  // namespace

std::vector<std::vector<std::string>> LoadNavFacts() {
  std::vector<std::vector<std::string>> facts;
  auto bytes = ReadBytes(FactsPath());
  if (!bytes) return facts;
  for (const std::string& raw : Split(DecodeFileText(*bytes), "\n")) {
    const std::string line = Trim(raw);
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string> fields = Split(line, " | ");
    for (std::string& f : fields) f = Trim(f);
    facts.push_back(fields);
  }
  return facts;
}

void SaveNavFacts(const std::vector<std::vector<std::string>>& facts) {
  std::string text;
  for (const auto& fact : facts) {
    std::string line;
    for (const std::string& f : fact) line += (line.empty() ? "" : " | ") + f;
    text += line + "\n";
  }
  CreateFolders(SimFolder());
  if (!WriteFileAtomically(FactsPath(), text)) WriteStderr("toolstub: cannot write " + FactsPath() + "\r\n");
}

}  // namespace sim
