// Registry values as text: every answer is a text, every failure "".
#pragma once

#include <string>

#include "platform/platform.h"

namespace ferrule {

// How a raw value reads as text (REG_EXPAND_SZ needs the environment).
std::string RegValueText(const RegValue& value, System& sys);

std::string RegReadValue(Platform& p, RegRoot root, const std::string& keyPath, const std::string& valueName,
                         bool view64 = false);
std::string RegEnumSubKey(Platform& p, RegRoot root, const std::string& keyPath, int index, bool view64 = false);
std::string RegEnumValueName(Platform& p, RegRoot root, const std::string& keyPath, int index, bool view64 = false);

}  // namespace ferrule
