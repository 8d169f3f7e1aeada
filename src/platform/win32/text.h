// UTF-8 <-> UTF-16 at the edge of the Win32 calls.
#pragma once

#include <string>
#include <string_view>

namespace ferrule::win32 {

std::wstring Wide(std::string_view utf8);
std::string Utf8(std::wstring_view utf16);
std::string Utf8(const wchar_t* utf16);  // null gives ""

}  // namespace ferrule::win32
