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

// A text the played tool had no rule for (a batch, a script, a statement):
// it answered as the real tool answers text it cannot read, and the call's
// record gets a "norule" field listing every such text, so that a scenario
// whose program sent it fails instead of passing on a made-up answer.
void NoteNoRule(const std::string& text);

// Adds the "norule" field to the call's record, which AppendJournal wrote
// before the tool ran; nothing when no text was noted.
void AmendJournal(const ToolCall& call);

}  // namespace sim
