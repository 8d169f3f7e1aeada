// The journal: one JSON object a line for every call of a played tool, in
// the file that FERRULE_JOURNAL names. The end-to-end scenarios read it to
// see what the program asked of the machine.
#pragma once

#include <string>
#include <string_view>

#include "tool.h"

namespace sim {

// A JSON string literal, quotes included; control characters as \u00XX.
std::string JsonString(std::string_view utf8);

// {"tool":...,"args":...,"cwd":...,"env":{...},"input":...} without a line end.
// env holds those of the secret-carrying variables that are set.
std::string JournalRecord(const ToolCall& call);

// Appends the record and a line feed to the journal (it is read on Linux);
// nothing when no journal is named.
void AppendJournal(const ToolCall& call);

}  // namespace sim
