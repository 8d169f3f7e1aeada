// Registry values as text: every answer is a text, every failure "".
#pragma once

#include <string>

#include "platform/platform.h"

namespace ferrule {

// How a raw value reads as text (REG_EXPAND_SZ needs the environment).
std::string RegValueText(const RegValue& value, System& sys);

// view64 set reads the 64-bit view; clear, the 32-bit view (Wow6432Node
// under HKLM\SOFTWARE), as a program built for 32 bits reads by default.
std::string RegReadValue(Platform& p, RegRoot root, const std::string& keyPath, const std::string& valueName,
                         bool view64 = false);
std::string RegEnumSubKey(Platform& p, RegRoot root, const std::string& keyPath, int index, bool view64 = false);
std::string RegEnumValueName(Platform& p, RegRoot root, const std::string& keyPath, int index, bool view64 = false);

}  // namespace ferrule
