// Editing product configuration files key by key, line by line.
#pragma once

#include <string>

#include <optional>
#include <vector>

#include "sysaccess/host.h"

namespace ferrule {

enum class ConfigMode { Attribute = 0, Replace = 1 };

// The line editor: text in, text out, every line ended by CR LF.
std::string EditConfigText(const std::string& text, const std::string& key, const std::string& value,
                           ConfigMode mode);

// Whether a configuration file's bytes are UTF-8 by its own word: a UTF-8
// byte-order mark, an XML declaration that names UTF-8 or no encoding, or no
// declaration at all (XML reads all three as UTF-8). A file without a
// declaration whose bytes are no UTF-8 was saved by hand in the ANSI code
// page, and so is one whose declaration names another encoding.
bool DeclaresUtf8(const std::string& bytes);

// A configuration file's text as UTF-8, read in the encoding it has;
// nullopt when it cannot be read.
std::optional<std::string> ReadConfigText(Host& host, const std::string& path);

// Sets the value (or state) attribute of every line that holds "key" in
// double quotes, or replaces a literal text; rewrites the whole file in the
// encoding it has. The value is text: it is written XML-escaped.
bool SetConfigValue(Host& host, const std::string& path, const std::string& key, const std::string& value,
                    ConfigMode mode);

// The value attribute of <add key="KEY" value="..."/> in a configuration
// file's text, as written there; nullopt when the key is not there.
std::optional<std::string> ConfigValueOf(const std::string& text, const std::string& key);

// The keys of every <add key="KEY" .../> in a configuration file's text, in
// the file's order, each once.
std::vector<std::string> ConfigKeysOf(const std::string& text);

}  // namespace ferrule
