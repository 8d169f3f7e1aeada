#include "tool.h"

#include "text.h"

namespace sim {

// Each tool lives in its own file; these are its entry points.
std::string SqlcmdInput(const ToolCall& call);
int RunSqlcmd(const ToolCall& call);

namespace {

const Tool kTools[] = {
    {"sqlcmd", SqlcmdInput, RunSqlcmd},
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
