#include "fake/fake_registry.h"

#include "common/text.h"

namespace ferrule::testing {

RegValue RegString(const std::string& text, std::uint32_t type) {
  RegValue v;
  v.type = type;
  for (char16_t u : Utf8ToUtf16(text)) {
    v.data.push_back(static_cast<std::uint8_t>(u & 0xFF));
    v.data.push_back(static_cast<std::uint8_t>(u >> 8));
  }
  v.data.push_back(0);
  v.data.push_back(0);
  return v;
}

namespace {

// Where a key of one view lies: the 32-bit view of SOFTWARE is its
// Wow6432Node branch.
std::string InView(const std::string& path, RegView view) {
  static const std::string kSoftware = "software\\";
  const std::string lower = ToLower(path);
  if (view == RegView::Bits64 || lower.compare(0, kSoftware.size(), kSoftware) != 0 ||
      lower.compare(0, kSoftware.size() + 12, kSoftware + "wow6432node\\") == 0)
    return path;
  return path.substr(0, kSoftware.size()) + "Wow6432Node\\" + path.substr(kSoftware.size());
}

}  // namespace

FakeRegistry::Key* FakeRegistry::FindKey(const std::string& path) {
  auto it = keys_.find(ToLower(path));
  return it == keys_.end() ? nullptr : &it->second;
}

FakeRegistry::Key& FakeRegistry::MakeKey(const std::string& path) {
  if (Key* k = FindKey(path)) return *k;
  const std::size_t cut = path.rfind('\\');
  if (cut != std::string::npos) MakeKey(path.substr(0, cut)).subKeys.push_back(path.substr(cut + 1));
  return keys_[ToLower(path)];
}

void FakeRegistry::AddRegKey(const std::string& keyPath) { MakeKey(keyPath); }

void FakeRegistry::SetRegValue(const std::string& keyPath, const std::string& name, const RegValue& value) {
  Key& key = MakeKey(keyPath);
  for (auto& [n, v] : key.values)
    if (EqualsNoCase(n, name)) {
      v = value;
      return;
    }
  key.values.emplace_back(name, value);
}

void FakeRegistry::SetRegString(const std::string& keyPath, const std::string& name, const std::string& value,
                                std::uint32_t type) {
  SetRegValue(keyPath, name, RegString(value, type));
}

std::optional<RegValue> FakeRegistry::QueryValue(RegRoot, const std::string& path, const std::string& name,
                                                 RegView view) {
  Key* key = FindKey(InView(path, view));
  if (!key) return std::nullopt;
  for (auto& [n, v] : key->values)
    if (EqualsNoCase(n, name)) return v;
  return std::nullopt;
}

std::optional<std::string> FakeRegistry::EnumSubKey(RegRoot, const std::string& path, int index, RegView view) {
  Key* key = FindKey(InView(path, view));
  if (!key || index < 0 || index >= static_cast<int>(key->subKeys.size())) return std::nullopt;
  return key->subKeys[index];
}

std::optional<std::string> FakeRegistry::EnumValueName(RegRoot, const std::string& path, int index, RegView view) {
  Key* key = FindKey(InView(path, view));
  if (!key || index < 0 || index >= static_cast<int>(key->values.size())) return std::nullopt;
  return key->values[index].first;
}

}  // namespace ferrule::testing
