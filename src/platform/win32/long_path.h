// The form in which the file layer hands a path to Windows. The program
// composes ordinary paths (C:\..., \\server\share\...); Windows takes those
// up to MAX_PATH only, unless the program declares itself long-path aware
// (its manifest does) and the machine enables long paths. The extended form
// (\\?\C:\..., \\?\UNC\server\share\...) is taken on every machine.
#pragma once

#include <string>
#include <string_view>

namespace ferrule::win32 {

// The longest ordinary path every file function takes: MAX_PATH less the
// 12 characters a new folder leaves for a short name (CreateDirectoryW's limit).
inline constexpr std::size_t kLongPathFrom = 248;

// A full path of kLongPathFrom characters or more in the extended form,
// normalised first as Windows normalises an ordinary path ("/" as "\", "."
// and ".." steps, the dots and blanks a last name drops), so that it names
// the file the ordinary form names. Every other path as it is: shorter ones,
// relative ones, and those already in the extended or device form.
std::wstring FileApiPath(const std::wstring& path);

// The extended form of a normalised full path: "\\?\C:\a" for "C:\a",
// "\\?\UNC\server\share\a" for "\\server\share\a"; "" for any other.
std::wstring ExtendedForm(std::wstring_view fullPath);

}  // namespace ferrule::win32
