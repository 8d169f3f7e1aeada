#include "journal.h"

#include <cstdio>

#include "machine.h"

namespace sim {

namespace {

// The variables through which the program hands secrets to its tools: the
// scenarios check that they arrive there and nowhere else.
constexpr const char* kJournaledVariables[] = {"SQLCMDPASSWORD", "NAVDATA_SQL_PASSWORD", "CERT_PFX_PASSWORD"};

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

}  // namespace sim
