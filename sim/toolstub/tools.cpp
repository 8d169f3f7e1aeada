#include "tool.h"

#include "text.h"

namespace sim {

// Each tool lives in its own file; these are its entry points.
std::string SqlcmdInput(const ToolCall& call);
int RunSqlcmd(const ToolCall& call);
std::string PowershellInput(const ToolCall& call);
int RunPowershell(const ToolCall& call);
std::string WscriptInput(const ToolCall& call);
int RunWscript(const ToolCall& call);
std::string SetupInput(const ToolCall& call);
int RunSetup(const ToolCall& call);
std::string AppcmdInput(const ToolCall& call);
int RunAppcmd(const ToolCall& call);
std::string NoInput(const ToolCall& call);
int RunCode(const ToolCall& call);
int RunVsCodeInstaller(const ToolCall& call);

namespace {

const Tool kTools[] = {
    {"sqlcmd", SqlcmdInput, RunSqlcmd},
    {"powershell", PowershellInput, RunPowershell},
    {"wscript", WscriptInput, RunWscript},
    {"setup", SetupInput, RunSetup},
    {"appcmd", AppcmdInput, RunAppcmd},
    {"code", NoInput, RunCode},
    {"vscode-install", NoInput, RunVsCodeInstaller},
};

}  // namespace

const Tool* FindTool(const std::string& name) {
  for (const Tool& tool : kTools)
    if (SameText(tool.name, name)) return &tool;
  return nullptr;
}

std::vector<std::string> ToolNames() {
  std::vector<std::string> names;
  for (const Tool& tool : kTools) names.emplace_back(tool.name);
  return names;
}

}  // namespace sim
