// Small text helpers shared by every layer above the platform line.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ferrule {

// ASCII case mapping, as the program compares names, paths and keywords.
std::string ToLower(std::string_view text);
std::string ToUpper(std::string_view text);

// Removes leading and trailing spaces (only the blank character).
std::string Trim(std::string_view text);
// Removes leading and trailing white space (blank, tab, CR, LF).
std::string TrimWhite(std::string_view text);

std::string ReplaceAll(std::string_view text, std::string_view from, std::string_view to);
// ReplaceAll without regard to case of `from`.
std::string ReplaceAllNoCase(std::string_view text, std::string_view from, std::string_view to);

bool ContainsNoCase(std::string_view text, std::string_view part);
bool StartsWith(std::string_view text, std::string_view prefix);
bool StartsWithNoCase(std::string_view text, std::string_view prefix);
bool EndsWith(std::string_view text, std::string_view suffix);
bool EqualsNoCase(std::string_view a, std::string_view b);

// Splits at every separator; an empty last piece is kept ("a|b|" gives a, b, "").
std::vector<std::string> Split(std::string_view text, std::string_view separator);
// The items with the separator between each two.
std::string Joined(const std::vector<std::string>& items, std::string_view separator);

// The items of a list string: each item is followed by "|" ("a|b|" gives a, b).
std::vector<std::string> ListItems(std::string_view list);
// The n-th (0-based) "|"-separated field; "" past the end.
std::string ListField(std::string_view list, std::size_t n);

// Two-digit zero-padded decimal.
std::string TwoDigits(int value);

// UTF-16 (little-endian code units) to UTF-8 and back.
std::string Utf16ToUtf8(const std::u16string& text);
std::u16string Utf8ToUtf16(std::string_view text);
// Replaces every invalid UTF-8 sequence with U+FFFD, so the text is safe to
// hand to the platform.
std::string SanitizeUtf8(std::string_view bytes);

// The file-name part of a path (after the last backslash or slash).
std::string FileNameOf(std::string_view path);
// The folder part of a path including its final backslash ("" when none).
std::string FolderOf(std::string_view path);

}  // namespace ferrule
