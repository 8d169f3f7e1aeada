#include "sysaccess/tools.h"

#include "common/text.h"

namespace ferrule {

std::string SystemFolder(Host& host) {
  std::string folder = host.p.sys.SystemFolder();
  while (!folder.empty() && folder.back() == '\\') folder.pop_back();
  return folder;
}

std::string SystemProgram(Host& host, const std::string& fileName) { return SystemFolder(host) + "\\" + fileName; }

std::string CommandInterpreter(Host& host) { return SystemProgram(host, "cmd.exe"); }

std::string PowerShellProgram(Host& host) { return SystemProgram(host, "WindowsPowerShell\\v1.0\\powershell.exe"); }

std::string ScriptHostProgram(Host& host) { return SystemProgram(host, "wscript.exe"); }

std::string QuotedProgram(const std::string& path) { return "\"" + path + "\""; }

}  // namespace ferrule
