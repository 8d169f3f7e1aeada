// The registry of the in-memory machine.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/platform.h"

namespace ferrule::testing {

class FakeRegistry : public Registry {
 public:
  // ---- set-up
  // Keys are set by their path in the 64-bit view. As on Windows, the
  // 32-bit view shows SOFTWARE\Wow6432Node in place of SOFTWARE; every
  // other key is the same in both views.
  void SetRegValue(const std::string& keyPath, const std::string& name, const RegValue& value);
  void SetRegString(const std::string& keyPath, const std::string& name, const std::string& value,
                    std::uint32_t type = kRegSz);
  void AddRegKey(const std::string& keyPath);
  void ClearRegistry() { keys_.clear(); }

  // ---- Registry
  std::optional<RegValue> QueryValue(RegRoot root, const std::string& path, const std::string& name,
                                     RegView view) override;
  std::optional<std::string> EnumSubKey(RegRoot root, const std::string& path, int index, RegView view) override;
  std::optional<std::string> EnumValueName(RegRoot root, const std::string& path, int index, RegView view) override;

 private:
  struct Key {
    std::vector<std::string> subKeys;  // in creation order
    std::vector<std::pair<std::string, RegValue>> values;
  };
  Key* FindKey(const std::string& path);
  Key& MakeKey(const std::string& path);
  std::map<std::string, Key> keys_;  // lower-case path
};

// A registry string value as stored (UTF-16LE with terminator).
RegValue RegString(const std::string& text, std::uint32_t type = kRegSz);

}  // namespace ferrule::testing
