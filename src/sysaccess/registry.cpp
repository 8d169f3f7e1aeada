#include "sysaccess/registry.h"

#include <cstdint>
#include <cstdio>

#include "common/text.h"

namespace ferrule {

namespace {

// One leading and one trailing backslash name the same key.
std::string NormalizeKeyPath(std::string path) {
  if (!path.empty() && path.front() == '\\') path.erase(0, 1);
  if (!path.empty() && path.back() == '\\') path.pop_back();
  return path;
}

std::u16string Utf16Units(const std::vector<std::uint8_t>& data) {
  std::u16string units;
  units.reserve(data.size() / 2);
  for (std::size_t i = 0; i + 1 < data.size(); i += 2)
    units.push_back(static_cast<char16_t>(data[i] | (data[i + 1] << 8)));
  return units;
}

std::u16string UpToNul(std::u16string s) {
  std::size_t nul = s.find(u'\0');
  if (nul != std::u16string::npos) s.resize(nul);
  return s;
}

std::uint64_t LittleEndian(const std::vector<std::uint8_t>& data, std::size_t bytes) {
  std::uint64_t v = 0;
  for (std::size_t i = 0; i < bytes; ++i) v |= static_cast<std::uint64_t>(data[i]) << (8 * i);
  return v;
}

// The flag keeps the meaning it has for a 32-bit program, where a read
// without it sees the 32-bit view. Ours is a 64-bit program: the view is
// always named.
RegView ViewOf(bool view64) { return view64 ? RegView::Bits64 : RegView::Bits32; }

}  // namespace

std::string RegValueText(const RegValue& value, System& sys) {
  switch (value.type) {
    case kRegSz:
      return Utf16ToUtf8(UpToNul(Utf16Units(value.data)));
    case kRegExpandSz:
      return sys.ExpandEnvironment(Utf16ToUtf8(UpToNul(Utf16Units(value.data)))).value_or("");
    case kRegMultiSz: {
      std::string text = Utf16ToUtf8(Utf16Units(value.data));
      for (char& c : text)
        if (c == '\0') c = '\n';
      if (!text.empty() && text.back() == '\n') text.pop_back();
      return text;
    }
    case kRegDword:
      if (value.data.size() < 4) return "";
      return std::to_string(static_cast<std::int32_t>(static_cast<std::uint32_t>(LittleEndian(value.data, 4))));
    case kRegQword:
      if (value.data.size() < 8) return "";
      return std::to_string(static_cast<std::int64_t>(LittleEndian(value.data, 8)));
    case kRegBinary: {
      std::string text;
      const std::size_t n = value.data.size() < 2096 ? value.data.size() : 2096;
      for (std::size_t i = 0; i < n; ++i) {
        char hex[4];
        std::snprintf(hex, sizeof hex, "%02X,", value.data[i]);
        text += hex;
      }
      if (!text.empty()) text.pop_back();
      return text;
    }
    default:
      return "";
  }
}

std::string RegReadValue(Platform& p, RegRoot root, const std::string& keyPath, const std::string& valueName,
                         bool view64) {
  std::optional<RegValue> value = p.reg.QueryValue(root, NormalizeKeyPath(keyPath), valueName, ViewOf(view64));
  return value ? RegValueText(*value, p.sys) : std::string();
}

std::string RegEnumSubKey(Platform& p, RegRoot root, const std::string& keyPath, int index, bool view64) {
  return p.reg.EnumSubKey(root, NormalizeKeyPath(keyPath), index, ViewOf(view64)).value_or("");
}

std::string RegEnumValueName(Platform& p, RegRoot root, const std::string& keyPath, int index, bool view64) {
  return p.reg.EnumValueName(root, NormalizeKeyPath(keyPath), index, ViewOf(view64)).value_or("");
}

}  // namespace ferrule
