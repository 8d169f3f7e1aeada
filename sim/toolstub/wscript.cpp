// Plays wscript.exe in front of Wine's own. Wine's Shell.Application
// CopyHere does nothing, so the copy script the program writes is carried
// out here: the source (a folder with its content, or files) is placed
// inside the destination folder, existing files overwritten, as option 16
// (yes to all) has it. The shortcut script (WScript.Shell's CreateShortcut,
// its properties set, Save) goes on to Wine's wscript with the same
// arguments, and its exit code comes back. Any other script is noted in the
// call's journal record (norule) and fails as VBScript fails on a statement
// it cannot compile.
//
// Wine's own wscript.exe is kept as C:\ferrule-sim\wine\wscript.exe: under
// its own file name, so that it finds its type library beside itself, and
// outside the system folder, where the stub now stands under that name.

#include <windows.h>

#include <regex>

#include "journal.h"
#include "machine.h"
#include "text.h"
#include "tool.h"

namespace sim {

namespace {

// The script is the first argument that is no host option (//B, //Nologo).
std::string ScriptPath(const ToolCall& call) {
  for (const std::string& arg : call.argv)
    if (arg.rfind("//", 0) != 0) return arg;
  return "";
}

// "a ""b""" -> a "b": the content of a VBScript string literal.
std::string FromVbsLiteral(const std::string& literal) {
  std::string out;
  for (size_t i = 0; i < literal.size(); ++i) {
    out += literal[i];
    if (literal[i] == '"' && i + 1 < literal.size() && literal[i + 1] == '"') ++i;
  }
  return out;
}

std::string WithoutCr(const std::string& text) {
  std::string out;
  for (char c : text)
    if (c != '\r') out += c;
  return out;
}

std::string FolderPart(const std::string& path) {
  size_t slash = path.find_last_of('\\');
  return slash == std::string::npos ? "" : path.substr(0, slash);
}

// The files and folders a source names: itself, or what its last part's
// wildcards match in its folder.
std::vector<std::string> SourceItems(const std::string& source) {
  std::vector<std::string> items;
  if (source.find_first_of("*?") == std::string::npos) {
    if (FileExists(source) || FolderExists(source)) items.push_back(source);
    return items;
  }
  WIN32_FIND_DATAW data;
  HANDLE find = FindFirstFileW(Wide(source).c_str(), &data);
  if (find == INVALID_HANDLE_VALUE) return items;
  do {
    std::string name = Utf8(data.cFileName);
    if (name != "." && name != "..") items.push_back(FolderPart(source) + "\\" + name);
  } while (FindNextFileW(find, &data));
  FindClose(find);
  return items;
}

int CopyHere(const ToolCall& call, const std::string& destination, std::string source) {
  // Shell.Application's NameSpace gives Nothing for a folder that is not
  // there, and the next line fails on it.
  if (!FolderExists(destination)) {
    WriteStderr(ScriptPath(call) + "(3, 1) Microsoft VBScript runtime error: Object required: 'objFolder'\r\n");
    return 0;
  }
  while (source.size() > 3 && source.back() == '\\') source.pop_back();
  if (source.empty()) return 0;
  std::vector<std::string> items = SourceItems(source);
  if (items.empty()) {
    WriteStderr("toolstub: wscript: the shell finds no " + source + " to copy\r\n");
    return 0;
  }
  for (const std::string& item : items) {
    std::string failed;
    if (!CopyInto(item, destination, failed)) WriteStderr("toolstub: wscript: copying " + failed + " failed\r\n");
  }
  return 0;
}

int HandOn(const ToolCall& call) {
  std::wstring wine = Wide(SimFolder() + "\\wine\\wscript.exe");
  std::wstring commandLine = L"\"" + wine + L"\" " + Wide(call.args);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(wine.c_str(), commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                      &process)) {
    WriteStderr("toolstub: wscript: cannot start Wine's wscript " + Utf8(wine) + " (error " +
                std::to_string(GetLastError()) + ")\r\n");
    return 1;
  }
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD code = 1;
  GetExitCodeProcess(process.hProcess, &code);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return static_cast<int>(code);
}

// The lines of the shortcut script, each a statement of its own: a string
// is "..." ("" for a quote), joined with & CHR(34) & for the quotes of the
// arguments.
bool IsShortcutScript(const std::string& text, size_t& unknownLine) {
  const std::string str = R"rx("(?:[^"\n]|"")*"(?:\s*&\s*CHR\(34\)\s*&\s*"(?:[^"\n]|"")*")*)rx";
  static const std::vector<std::regex> statements = {
      std::regex(R"(set\s+oWS\s*=\s*Wscript\.Createobject\("Wscript\.shell"\))", std::regex::icase),
      std::regex("sLinkFile\\s*=\\s*" + str, std::regex::icase),
      std::regex(R"(set\s+olink\s*=\s*oWS\.CreateShortcut\(sLinkFile\))", std::regex::icase),
      std::regex("olink\\.(IconLocation|Arguments|Targetpath|WorkingDirectory|Description)\\s*=\\s*" + str,
                 std::regex::icase),
      std::regex(R"(olink\.WindowStyle\s*=\s*[0-9]+)", std::regex::icase),
      std::regex(R"(olink\.Save)", std::regex::icase),
  };
  size_t number = 0;
  bool saved = false;
  for (const std::string& raw : Split(text, "\n")) {
    ++number;
    const std::string line = Trim(raw);
    if (line.empty()) continue;
    bool known = false;
    for (const std::regex& statement : statements) known = known || std::regex_match(line, statement);
    if (!known) {
      unknownLine = number;
      return false;
    }
    saved = saved || std::regex_match(line, statements.back());
  }
  unknownLine = number;
  return saved;
}

}  // namespace

std::string WscriptInput(const ToolCall& call) {
  std::string path = ScriptPath(call);
  if (path.empty()) return "";
  auto bytes = ReadBytes(path);
  // Windows Script Host reads a script without a byte order mark as ANSI.
  return bytes ? DecodeFileText(*bytes, CP_ACP) : "";
}

int RunWscript(const ToolCall& call) {
  static const std::regex copyScript(
      "Set objshell = createobject\\(\"Shell\\.Application\"\\)\\n"
      "Set objFolder = ObjShell\\.NameSpace\\(\"((?:[^\"\\n]|\"\")*)\"\\)\\n"
      "objFolder\\.CopyHere \"((?:[^\"\\n]|\"\")*)\",16\\n*",
      std::regex::icase);
  std::string text = WithoutCr(call.input);
  std::smatch m;
  if (std::regex_match(text, m, copyScript)) return CopyHere(call, FromVbsLiteral(m[1].str()), FromVbsLiteral(m[2].str()));
  size_t line = 0;
  if (IsShortcutScript(text, line)) return HandOn(call);
  NoteNoRule(call.input);
  WriteStderr(ScriptPath(call) + "(" + std::to_string(line) + ", 1) Microsoft VBScript compilation error: Expected "
              "statement\r\n");
  return 0;
}

}  // namespace sim
