// Where the programs Ferrule starts live. Every program is named by its full
// path, found where Windows, SQL Server and the product keep it. A bare name
// is looked for first in the folder of the running program (the user's temp
// folder, for the elevated copy) and then along a PATH the user can change:
// whatever a program of the user put there would run with our rights.
#pragma once

#include <string>

#include "sysaccess/host.h"

namespace ferrule {

// Windows' system folder, as Windows reports it.
std::string SystemFolder(Host& host);

// A program of Windows in the system folder: "cmd.exe", "net.exe", "sc.exe".
std::string SystemProgram(Host& host, const std::string& fileName);

// The command interpreter of the system folder, which every command line runs through.
std::string CommandInterpreter(Host& host);

// Windows PowerShell of the system folder.
std::string PowerShellProgram(Host& host);

// The script host of the system folder.
std::string ScriptHostProgram(Host& host);

// A program's path as a command line starts with it, for the command
// interpreter: in double quotes.
std::string QuotedProgram(const std::string& path);

}  // namespace ferrule
