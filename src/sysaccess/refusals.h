// Values refused before they reach a command line or a script: each check
// logs what it refuses, so that a command stops before anything runs.
#pragma once

#include <string>

#include "sysaccess/host.h"

namespace ferrule {

// Inside "..." of a command line: no double quote, no line break.
bool CmdSafe(Host& host, const std::string& what, const std::string& value);
// Inside "..." of PowerShell: nothing that ends the string or expands.
bool PsQuotedSafe(Host& host, const std::string& what, const std::string& value);
// A bare PowerShell argument: a plain word.
bool PsBareSafe(Host& host, const std::string& what, const std::string& value);

}  // namespace ferrule
