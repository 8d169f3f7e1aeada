#include <windows.h>

#include "platform/win32/handles.h"
#include "platform/win32/platform_win32.h"
#include "platform/win32/text.h"

namespace ferrule::win32 {

namespace {

// One open key for the duration of one query; nothing stays open between
// calls. Empty when the key cannot be opened.
OwnedKey OpenKey(RegRoot root, const std::string& path, RegView view) {
  HKEY base = root == RegRoot::CurrentUser ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE;
  // Always one of the two flags: without one, a key opens in our own
  // (64-bit) view, not in the one asked for.
  REGSAM access = KEY_READ | (view == RegView::Bits64 ? KEY_WOW64_64KEY : KEY_WOW64_32KEY);
  OwnedKey key;
  if (RegOpenKeyExW(base, Wide(path).c_str(), 0, access, key.Receive()) != ERROR_SUCCESS) key.Release();
  return key;
}

}  // namespace

std::optional<RegValue> Win32Registry::QueryValue(RegRoot root, const std::string& path,
                                                  const std::string& name, RegView view) {
  OwnedKey key = OpenKey(root, path, view);
  if (!key) return std::nullopt;
  std::wstring wname = Wide(name);
  DWORD type = 0;
  DWORD size = 0;
  if (RegQueryValueExW(key.get(), wname.c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  RegValue value;
  value.type = type;
  value.data.resize(size);
  if (size > 0) {
    if (RegQueryValueExW(key.get(), wname.c_str(), nullptr, &type, value.data.data(), &size) !=
        ERROR_SUCCESS) {
      return std::nullopt;
    }
    value.type = type;
    value.data.resize(size);
  }
  return value;
}

std::optional<std::string> Win32Registry::EnumSubKey(RegRoot root, const std::string& path, int index,
                                                     RegView view) {
  if (index < 0) return std::nullopt;
  OwnedKey key = OpenKey(root, path, view);
  if (!key) return std::nullopt;
  DWORD longest = 0;
  if (RegQueryInfoKeyW(key.get(), nullptr, nullptr, nullptr, nullptr, &longest, nullptr, nullptr, nullptr,
                       nullptr, nullptr, nullptr) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  std::wstring name(longest + 1, L'\0');
  DWORD length = longest + 1;
  if (RegEnumKeyExW(key.get(), static_cast<DWORD>(index), name.data(), &length, nullptr, nullptr, nullptr,
                    nullptr) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  name.resize(length);
  return Utf8(name);
}

std::optional<std::string> Win32Registry::EnumValueName(RegRoot root, const std::string& path, int index,
                                                        RegView view) {
  if (index < 0) return std::nullopt;
  OwnedKey key = OpenKey(root, path, view);
  if (!key) return std::nullopt;
  DWORD longest = 0;
  if (RegQueryInfoKeyW(key.get(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &longest,
                       nullptr, nullptr, nullptr) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  std::wstring name(longest + 1, L'\0');
  DWORD length = longest + 1;
  if (RegEnumValueW(key.get(), static_cast<DWORD>(index), name.data(), &length, nullptr, nullptr, nullptr,
                    nullptr) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  name.resize(length);
  return Utf8(name);
}

}  // namespace ferrule::win32
