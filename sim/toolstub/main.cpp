// toolstub.exe: plays the command-line tools that Wine does not have.
//
// Installed as sqlcmd.exe (and later as the other tools), it takes the tool
// to play from its own file name, records the call in the journal and then
// answers as that tool would.

#include <windows.h>

#include <string>

#include "journal.h"
#include "machine.h"
#include "text.h"
#include "tool.h"

namespace {

std::wstring BaseName(std::wstring path) {
  size_t slash = path.find_last_of(L"\\/");
  if (slash != std::wstring::npos) path.erase(0, slash + 1);
  size_t dot = path.rfind(L'.');
  if (dot != std::wstring::npos && dot > 0) path.erase(dot);
  return path;
}

std::string OwnName(const wchar_t* argv0) {
  wchar_t module[MAX_PATH * 4];
  DWORD n = GetModuleFileNameW(nullptr, module, MAX_PATH * 4);
  std::wstring name = BaseName(n > 0 ? std::wstring(module, n) : std::wstring(argv0 ? argv0 : L""));
  return sim::Lower(sim::Utf8(name));
}

// The command line after the program name, as the C runtime delimits
// argv[0]: a quoted name runs to the next quote, a bare one to the first blank.
std::string ArgumentsAsReceived() {
  std::wstring_view line = GetCommandLineW();
  size_t i = 0;
  if (!line.empty() && line[0] == L'"') {
    size_t close = line.find(L'"', 1);
    i = close == std::wstring_view::npos ? line.size() : close + 1;
  }
  while (i < line.size() && line[i] != L' ' && line[i] != L'\t') ++i;
  while (i < line.size() && (line[i] == L' ' || line[i] == L'\t')) ++i;
  return sim::Utf8(line.substr(i));
}

// A scenario that wants to see the program while it waits for a tool names
// a file in FERRULE_SIM_HOLD: while that file exists, every call, journaled
// already, waits before it answers (five minutes at most).
void HoldWhileAsked() {
  auto hold = sim::Env("FERRULE_SIM_HOLD");
  if (!hold || hold->empty()) return;
  for (int i = 0; i < 3000 && sim::FileExists(*hold); ++i) Sleep(100);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  sim::ToolCall call;
  call.tool = OwnName(argc > 0 ? argv[0] : nullptr);
  call.args = ArgumentsAsReceived();
  for (int i = 1; i < argc; ++i) call.argv.push_back(sim::Utf8(argv[i]));
  call.cwd = sim::CurrentFolder();

  const sim::Tool* tool = sim::FindTool(call.tool);
  if (!tool) {
    sim::AppendJournal(call);
    std::string names;
    for (const auto& name : sim::ToolNames()) names += " " + name;
    sim::WriteStderr("toolstub: installed as \"" + call.tool + "\", which is no tool it plays; it plays:" + names +
                     "\r\n");
    return 9009;  // what cmd reports for a program it cannot find
  }
  call.input = tool->input(call);
  sim::AppendJournal(call);
  HoldWhileAsked();
  const int code = tool->run(call);
  sim::AmendJournal(call);
  return code;
}
