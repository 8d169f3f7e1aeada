// Editing product configuration files key by key, line by line.
#pragma once

#include <string>

#include "shell/app.h"

namespace ferrule {

enum class ConfigMode { Attribute = 0, Replace = 1 };

// The line editor: text in, text out, every line ended by CR LF.
std::string EditConfigText(const std::string& text, const std::string& key, const std::string& value,
                           ConfigMode mode);

// Sets the value (or state) attribute of every line that holds "key" in
// double quotes, or replaces a literal text; rewrites the whole file.
bool SetConfigValue(App& app, const std::string& path, const std::string& key, const std::string& value,
                    ConfigMode mode);

}  // namespace ferrule
