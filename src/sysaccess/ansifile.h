// Files for tools that read the system's ANSI code page: sqlcmd's input
// file, the PowerShell script, the VBScripts.
#pragma once

#include <string>

#include "sysaccess/host.h"

namespace ferrule {

// The text comes back unchanged from the ANSI code page: no character of it
// would reach a tool as "?".
bool FitsAnsiCodePage(System& sys, const std::string& text);

// Writes text in the ANSI code page. A character that code page lacks would
// reach the tool as "?", and a name with it is another name (or a pattern):
// such a text is refused with a log line and nothing is written.
bool WriteAnsiFile(Host& host, const std::string& path, const std::string& text);

// A value spliced into a text that is cut into lines at "|" and line breaks
// (a batch, a command line written into a file): it must hold none of them,
// and only characters the ANSI code page holds. Refused with a log line
// naming what was refused.
bool IsOneLineValue(Host& host, const std::string& what, const std::string& value);
// The same check, without a log line.
Refusal OneLineRefusal(System& sys, const std::string& value);

}  // namespace ferrule
