// One call of a played tool, and the table of tools the stub can play.
//
// The stub is installed under the names of the tools it plays and decides by
// its own file name which one it is. Adding a tool: write its Input and Run
// functions in a file of its own and add a row to kTools (tools.cpp).
#pragma once

#include <string>
#include <vector>

namespace sim {

struct ToolCall {
  std::string tool;                // which tool is played, in lower case ("sqlcmd")
  std::string args;                // the command line after the program name, as received
  std::vector<std::string> argv;   // the arguments, split as the C runtime splits them
  std::string cwd;                 // working folder of the call
  std::string input;               // text of the script or input file it was given
};

struct Tool {
  const char* name;
  // The text of the file the call hands the tool (sqlcmd -i, a PowerShell
  // script), for the journal; empty when there is none.
  std::string (*input)(const ToolCall& call);
  // Plays the tool: writes what it would write and returns its exit code.
  int (*run)(const ToolCall& call);
};

// nullptr when no tool has that name (compared without regard to case).
const Tool* FindTool(const std::string& name);
std::vector<std::string> ToolNames();

}  // namespace sim
