#include "platform/win32/long_path.h"

#include <windows.h>

namespace ferrule::win32 {

namespace {

bool IsDriveLetter(wchar_t c) { return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z'); }

bool IsDrivePath(std::wstring_view path) {
  return path.size() >= 3 && IsDriveLetter(path[0]) && path[1] == L':' && (path[2] == L'\\' || path[2] == L'/');
}

// \\server\share (either separator), not \\?\ nor \\.\.
bool IsSharePath(std::wstring_view path) {
  const auto separator = [](wchar_t c) { return c == L'\\' || c == L'/'; };
  return path.size() > 2 && separator(path[0]) && separator(path[1]) && !separator(path[2]) && path[2] != L'?' &&
         path[2] != L'.';
}

}  // namespace

std::wstring ExtendedForm(std::wstring_view fullPath) {
  if (IsDrivePath(fullPath) && fullPath[2] == L'\\') return L"\\\\?\\" + std::wstring(fullPath);
  if (IsSharePath(fullPath) && fullPath[0] == L'\\' && fullPath[1] == L'\\')
    return L"\\\\?\\UNC\\" + std::wstring(fullPath.substr(2));
  return {};
}

std::wstring FileApiPath(const std::wstring& path) {
  if (path.size() < kLongPathFrom || !(IsDrivePath(path) || IsSharePath(path))) return path;
  // GetFullPathNameW takes paths of any length and applies the rules the
  // ordinary form would have had applied to it.
  const DWORD size = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  if (size == 0) return path;
  std::wstring full(size, L'\0');
  const DWORD length = GetFullPathNameW(path.c_str(), size, full.data(), nullptr);
  if (length == 0 || length >= size) return path;
  full.resize(length);
  const std::wstring extended = ExtendedForm(full);
  return extended.empty() ? path : extended;
}

}  // namespace ferrule::win32
