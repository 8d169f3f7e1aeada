// Text helpers of the tool stub. Text is UTF-8 std::string inside; Windows
// sees UTF-16 at the edges; a file without a byte order mark is read in the
// code page its tool reads it in (the ANSI code page unless said otherwise).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace sim {

std::wstring Wide(std::string_view utf8);
std::string Utf8(std::wstring_view utf16);

// Text of a file's bytes: UTF-8, UTF-16LE or UTF-16BE when it starts with
// their byte order mark, otherwise in the code page the reading tool uses
// (CP_ACP for PowerShell's and the script host's scripts). 0: a file of the
// simulated machine's own or XML without another declaration, UTF-8 (the
// ANSI code page when its bytes are no UTF-8).
std::string DecodeFileText(const std::string& bytes, unsigned codePage = 0);

// The text after a round trip through a code page, as a conversion to it
// leaves it (a character it lacks becomes its best fit or "?").
std::string InCodePage(const std::string& utf8, unsigned codePage);

// Case-blind comparisons follow the SQL Server default collation closely
// enough for names: ordinal, ignoring case.
bool SameText(std::string_view a, std::string_view b);
bool LessText(std::string_view a, std::string_view b);  // order by name

std::string Upper(std::string_view text);
std::string Lower(std::string_view text);
std::string Trim(std::string_view text);

// Lines joined by one blank, every run of white space collapsed to one
// blank, trimmed: the form in which batches are matched against rules.
std::string Collapse(std::string_view text);

// Splits at every occurrence of sep; "a||b" gives a, "", b.
std::vector<std::string> Split(std::string_view text, std::string_view sep);

// Number of characters (code points) of a UTF-8 text: sqlcmd pads columns
// by characters, not bytes.
size_t CharCount(std::string_view utf8);

}  // namespace sim
