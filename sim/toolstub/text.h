// Text helpers of the tool stub. Text is UTF-8 std::string inside; Windows
// sees UTF-16 at the edges; files that the program writes for its tools are
// in the ANSI code page.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace sim {

std::wstring Wide(std::string_view utf8);
std::string Utf8(std::wstring_view utf16);

// Text of a file's bytes: UTF-8 or UTF-16 when it starts with their byte
// order mark, otherwise the ANSI code page (what the program writes).
std::string DecodeFileText(const std::string& bytes);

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
