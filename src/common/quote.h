// One quoting helper for every place a value is spliced into composed text.
#pragma once

#include <string>
#include <string_view>

namespace ferrule {

// Inside [ ] of T-SQL: "]" doubled.
std::string SqlBracketed(std::string_view name);
// Inside '...' of T-SQL: "'" doubled.
std::string SingleQuoted(std::string_view value);
// Inside '...' of PowerShell: "'" and each of the typographic single quotes
// PowerShell also ends such a string at (U+2018 to U+201B) doubled as itself,
// so that every one of them stays text.
std::string PsSingleQuoted(std::string_view value);
// Inside "..." of a command line: the value carries no double quote, and
// backslashes at its end are doubled so that they cannot escape the closing quote.
std::string CmdQuotable(std::string_view value);

// Inside "..." of PowerShell: "`", "$" and the double quotes (also the
// typographic ones PowerShell takes for them) escaped with a backtick, so the
// value stays text and expands nothing.
std::string PsDoubleQuoted(std::string_view value);

// Inside an XML attribute value (or element text): & < > and " written as
// entity references, so the value stays one value and the file stays XML.
std::string XmlEscaped(std::string_view value);

// The text an XML attribute value stands for: the five named entities and
// numeric character references read back; anything else as it is.
std::string XmlUnescaped(std::string_view text);

// Inside "..." of VBScript: a double quote doubled.
std::string VbsQuoted(std::string_view value);
// Inside "..." of VBScript as well, each double quote joined in as CHR(34):
// the form a shortcut's arguments are written in.
std::string VbsChrQuoted(std::string_view value);

// The whole quoted piece for each place, quotes included; the helpers above
// give only what goes between the quotes, for a quote that opens or closes
// inside a longer literal.
// [name] of T-SQL.
std::string SqlIdentifier(std::string_view name);
// '...' of T-SQL.
std::string SqlLiteral(std::string_view value);
// N'...' of T-SQL, for names and paths: nvarchar holds every character, while
// '...' is varchar, text in the code page of the server's collation (a name in
// Czech letters on a Latin1 server would become another name).
std::string SqlUnicodeLiteral(std::string_view value);
// The name Windows gives the account of a security identifier, asked of the
// server's machine in T-SQL: the built-in accounts' names differ by language.
std::string SqlAccountNameOfSid(std::string_view sid);
// The same in PowerShell: an IdentityReference that needs no name at all.
std::string PsAccountOfSid(std::string_view sid);
// '...' of PowerShell.
std::string PsLiteral(std::string_view value);
// "..." of a command line; the value carries no double quote (FitsCmdQuotes).
std::string CmdArgument(std::string_view value);
// "..." of VBScript.
std::string VbsLiteral(std::string_view value);

// Values that cannot be quoted for their place without changing them; the
// caller refuses them. Inside "..." of a command line: no double quote, CR or LF.
bool FitsCmdQuotes(std::string_view value);
// Inside "..." of PowerShell: no double quote (also the typographic ones
// PowerShell takes as such), "$", backtick, CR or LF.
bool FitsPsDoubleQuotes(std::string_view value);
// A bare PowerShell argument: letters, digits and - . _ : / % ? = ~ + only,
// not beginning with "-".
bool IsPsBareWord(std::string_view value);

}  // namespace ferrule
