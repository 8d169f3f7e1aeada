/*
 * Keeps the played IIS's records in memory and moves them to and from a text file. Load parses
 * that file or, without one, makes up a site and its root application; Find, All, Put and Remove
 * then work on the records in file order, and a change lasts only once the caller runs Save. Find
 * and All hand out pointers into the record vector, so a Put that appends or a Remove may leave
 * them dangling.
 */
#include "iisstate.h"

#include "machine.h"
#include "text.h"

namespace sim {

namespace {

std::string StatePath() { return SimFolder() + "\\iis.txt"; }

}  // namespace

std::string IisRoot() { return "C:\\inetpub\\wwwroot"; }

IisState IisState::Load() {
  IisState state;
  auto bytes = ReadBytes(StatePath());
  if (!bytes) {
    state.Put({"site", "Default Web Site", "1", "Started", "http/*:80:"});
    state.Put({"app", "Default Web Site/", "DefaultAppPool", IisRoot()});
    return state;
  }
  for (const std::string& raw : Split(DecodeFileText(*bytes), "\n")) {
    std::string line = Trim(raw);
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string> fields = Split(line, " | ");
    // kind() and key() index fields 0 and 1 unchecked, so a line with fewer than two fields must
    // not become a record.
    if (fields.size() >= 2) state.records_.push_back({fields});
  }
  return state;
}

bool IisState::Save() const {
  std::string text = "# The simulated machine's IIS: see sim/toolstub/iisstate.h\n";
  for (const IisRecord& r : records_) {
    std::string line;
    for (const std::string& f : r.fields) line += (line.empty() ? "" : " | ") + f;
    text += line + "\n";
  }
  CreateFolders(SimFolder());
  if (WriteFileAtomically(StatePath(), text)) return true;
  WriteStderr("toolstub: cannot write " + StatePath() + "\r\n");
  return false;
}

IisRecord* IisState::Find(const std::string& kind, const std::string& key) {
  for (IisRecord& r : records_)
    if (r.kind() == kind && SameText(r.key(), key)) return &r;
  return nullptr;
}

std::vector<IisRecord*> IisState::All(const std::string& kind) {
  std::vector<IisRecord*> out;
  for (IisRecord& r : records_)
    if (r.kind() == kind) out.push_back(&r);
  return out;
}

void IisState::Put(const std::vector<std::string>& fields) {
  if (IisRecord* r = Find(fields[0], fields[1])) {
    // Overwriting in place keeps the record's position, and so the order of All and of the saved
    // lines.
    r->fields = fields;
    return;
  }
  records_.push_back({fields});
}

bool IisState::Remove(const std::string& kind, const std::string& key) {
  for (auto it = records_.begin(); it != records_.end(); ++it)
    if (it->kind() == kind && SameText(it->key(), key)) {
      records_.erase(it);
      return true;
    }
  return false;
}

}  // namespace sim
