// One quoting helper for every place a value is spliced into composed text.
#pragma once

#include <string>
#include <string_view>

namespace ferrule {

// Inside [ ] of T-SQL: "]" doubled.
std::string SqlBracketed(std::string_view name);
// Inside '...' of T-SQL or PowerShell: "'" doubled.
std::string SingleQuoted(std::string_view value);
// Inside "..." of a command line: the value carries no double quote.
std::string CmdQuotable(std::string_view value);

// Inside "..." of PowerShell: "`", "$" and the double quotes (also the
// typographic ones PowerShell takes for them) escaped with a backtick, so the
// value stays text and expands nothing.
std::string PsDoubleQuoted(std::string_view value);

// Inside "..." of VBScript: a double quote doubled.
std::string VbsQuoted(std::string_view value);

}  // namespace ferrule
