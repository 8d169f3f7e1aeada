#include "journal.h"

#include <cstdio>
#include <vector>

#include "machine.h"

namespace sim {

namespace {

// The variables through which the program hands secrets to its tools: the
// scenarios check that they arrive there and nowhere else.
constexpr const char* kJournaledVariables[] = {"SQLCMDPASSWORD", "NAVDATA_SQL_PASSWORD", "CERT_PFX_PASSWORD"};

std::vector<std::string>& NoRuleTexts() {
  static std::vector<std::string> texts;
  return texts;
}

}  // namespace

std::string JsonString(std::string_view utf8) {
  std::string out = "\"";
  for (char c : utf8) {
    unsigned char u = static_cast<unsigned char>(c);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (u < 0x20 || u == 0x7F) {
          char escaped[8];
          std::snprintf(escaped, sizeof(escaped), "\\u%04X", u);
          out += escaped;
        } else {
          out += c;
        }
    }
  }
  return out + "\"";
}

std::string JournalRecord(const ToolCall& call) {
  std::string env;
  for (const char* name : kJournaledVariables) {
    if (auto value = Env(name)) {
      if (!env.empty()) env += ",";
      env += JsonString(name) + ":" + JsonString(*value);
    }
  }
  return "{\"tool\":" + JsonString(call.tool) + ",\"args\":" + JsonString(call.args) +
         ",\"cwd\":" + JsonString(call.cwd) + ",\"env\":{" + env + "},\"input\":" + JsonString(call.input) + "}";
}

void AppendJournal(const ToolCall& call) {
  auto journal = Env("FERRULE_JOURNAL");
  if (!journal || journal->empty()) return;
  if (!AppendToFile(*journal, JournalRecord(call) + "\n"))
    WriteStderr("toolstub: cannot append to the journal " + *journal + "\r\n");
}

void NoteNoRule(const std::string& text) {
  NoRuleTexts().push_back(text);
  WriteStderr("toolstub: no rule for " + JsonString(text) + "\r\n");
}

void AmendJournal(const ToolCall& call) {
  if (NoRuleTexts().empty()) return;
  auto journal = Env("FERRULE_JOURNAL");
  if (!journal || journal->empty()) return;
  const std::string record = JournalRecord(call);
  std::string field = ",\"norule\":[";
  for (size_t i = 0; i < NoRuleTexts().size(); ++i) field += (i ? "," : "") + JsonString(NoRuleTexts()[i]);
  field += "]";
  // The record is the call's own line; calls the tool started itself may
  // have appended theirs after it, so the last line equal to it is the one.
  std::string text = ReadBytes(*journal).value_or("");
  size_t at = std::string::npos;
  for (size_t start = 0; start < text.size();) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    if (text.compare(start, end - start, record) == 0) at = start;
    start = end + 1;
  }
  if (at == std::string::npos) {
    // Nothing to amend (the journal was moved meanwhile): the record with
    // the field stands on its own.
    if (!AppendToFile(*journal, record.substr(0, record.size() - 1) + field + "}\n"))
      WriteStderr("toolstub: cannot append to the journal " + *journal + "\r\n");
    return;
  }
  text.insert(at + record.size() - 1, field);
  if (!WriteFileAtomically(*journal, text))
    WriteStderr("toolstub: cannot amend the journal " + *journal + "\r\n");
}

}  // namespace sim
