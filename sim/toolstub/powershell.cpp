// Plays powershell.exe: takes the command from -Command (a script file
// invoked as & '<path>', a bare script path, or the command text itself),
// journals the script text and answers the scripts the program sends by the
// rules below.
//
// Output and the error records of commands go to standard output, in
// [Console]::OutputEncoding as Windows PowerShell writes into a pipe or file:
// the console's output code page (the OEM code page without a console),
// or UTF-8 when the script sets it so as its first statement; the parse
// errors go to standard error in the same. A script file without a byte
// order mark is read in the ANSI code page, with one as Unicode. A script
// that does not parse is not run: the parse
// error goes to standard error and the exit code is 1, as powershell.exe
// does for a -File or -Command script. A script no rule knows is answered
// the same way (and journaled as such): nothing here agrees with a text it
// cannot read.

#include "powershell.h"

#include <windows.h>

#include <algorithm>
#include <vector>

#include "journal.h"
#include "machine.h"
#include "profile.h"
#include "text.h"

namespace sim {

namespace {

// -Command and the switches before it, as powershell.exe reads them: names
// in any case, abbreviated as far as they stay unambiguous.
struct Invocation {
  std::string command;        // the command text
  std::string executionPolicy;
  std::string scriptPath;     // set when the command runs a script file
  std::string notRecognized;  // a first word PowerShell finds no command for
};

bool IsSwitch(const std::string& arg, const char* name, size_t shortest) {
  if (arg.size() < 2 || (arg[0] != '-' && arg[0] != '/')) return false;
  std::string given = Lower(arg.substr(1));
  std::string full = name;
  return given.size() >= shortest && given.size() <= full.size() && full.compare(0, given.size(), given) == 0;
}

std::string Joined(const std::vector<std::string>& argv, size_t from) {
  std::string text;
  for (size_t i = from; i < argv.size(); ++i) text += (i > from ? " " : "") + argv[i];
  return text;
}

bool EndsWithPs1(const std::string& path) { return path.size() > 4 && Lower(path.substr(path.size() - 4)) == ".ps1"; }

Invocation ParseInvocation(const std::vector<std::string>& argv) {
  Invocation inv;
  size_t i = 0;
  for (; i < argv.size(); ++i) {
    const std::string& arg = argv[i];
    if (IsSwitch(arg, "file", 1)) {
      // -File runs the script with the rest as its parameters.
      if (i + 1 < argv.size()) inv.scriptPath = argv[i + 1];
      inv.command = Joined(argv, i + 1);
      return inv;
    }
    if (IsSwitch(arg, "command", 1)) {
      ++i;
      break;
    }
    if (IsSwitch(arg, "executionpolicy", 2) || IsSwitch(arg, "ep", 2)) {
      if (i + 1 < argv.size()) inv.executionPolicy = argv[++i];
    } else if (IsSwitch(arg, "windowstyle", 1) || IsSwitch(arg, "inputformat", 2) ||
               IsSwitch(arg, "outputformat", 1) || IsSwitch(arg, "version", 1) || IsSwitch(arg, "psconsolefile", 2)) {
      ++i;
    } else if (arg.empty() || (arg[0] != '-' && arg[0] != '/')) {
      break;  // the first word that is no switch starts the command
    }
  }
  inv.command = Trim(Joined(argv, i));

  // & 'path' / & "path": the call operator on one quoted path.
  static const std::regex callSingle(R"(^&\s*'((?:[^']|'')*)'\s*$)");
  static const std::regex callDouble(R"rx(^&\s*"([^"]*)"\s*$)rx");
  std::smatch m;
  if (std::regex_match(inv.command, m, callSingle)) {
    inv.scriptPath = FromSingleQuoted(m[1].str());
  } else if (std::regex_match(inv.command, m, callDouble)) {
    inv.scriptPath = ExpandEnv(m[1].str());
  } else if (!inv.command.empty() && inv.command[0] != '&') {
    // A bare path is a command of its own: it ends at the first blank.
    size_t blank = inv.command.find_first_of(" \t");
    std::string first = inv.command.substr(0, blank);
    if (blank == std::string::npos && EndsWithPs1(first))
      inv.scriptPath = first;
    else if (first.find('\\') != std::string::npos && inv.command.find(".ps1") != std::string::npos)
      inv.notRecognized = first;
  }
  return inv;
}

bool PolicyRunsScripts(const std::string& policy) {
  return SameText(policy, "RemoteSigned") || SameText(policy, "Unrestricted") || SameText(policy, "Bypass");
}

std::string WithoutCr(const std::string& text) {
  std::string out;
  for (char c : text)
    if (c != '\r') out += c;
  return out;
}

// [Console]::OutputEncoding = New-Object System.Text.UTF8Encoding $false (or
// [System.Text.Encoding]::UTF8) as the script's first statement: what the
// script writes goes out as UTF-8. The statement is blanked out of the text
// (line ends kept, so that error records name the lines they stand on), and
// every script reader below sees the script without it. True when there.
bool TakeUtf8OutputEncoding(std::string& text) {
  static const std::regex statement(
      R"(^\s*\[(?:System\.)?Console\]::OutputEncoding\s*=\s*)"
      R"((?:New-Object\s+(?:-TypeName\s+)?(?:System\.)?Text\.UTF8Encoding(?:\s+\$false|\s*\(\s*\$false\s*\))?)"
      R"(|\[(?:System\.)?Text\.Encoding\]::UTF8)[ \t]*(?:;|\n|$))",
      std::regex::icase);
  std::smatch m;
  if (!std::regex_search(text, m, statement)) return false;
  for (size_t i = 0; i < static_cast<size_t>(m.length(0)); ++i)
    if (text[i] != '\n') text[i] = ' ';
  return true;
}

// The rules: a regular expression over the script text (line ends LF, no
// regard to case) and the function that answers it. Whole-script rules
// match the text without its trailing line ends.
struct PsRule {
  const char* name;
  bool whole;  // the pattern must match the whole script, not a part of it
  const char* pattern;
  void (*answer)(PsRun& run, const std::smatch& match);
};

// A single-quoted PowerShell string's content: '' stands for one quote.
#define PS_SQ "((?:[^']|'')*)"

const PsRule kRules[] = {
    {"certificate", false, R"(Test-Certificate\s.*-DNSName\s+"[^"]*")", AnswerCertificate},
    {"mount image", true,
     "& mount-diskimage -imagepath '" PS_SQ "'\\n"
     "\\$d = \\(Get-diskimage '" PS_SQ "' \\| Get-Volume\\)\\.DriveLetter\\n"
     "write Driveletter=\\$d",
     AnswerMountImage},
    {"dismount image", true, "& dismount-diskimage -imagepath '" PS_SQ "'", AnswerDismountImage},
};

#undef PS_SQ

// What the played PowerShell says of a script it has no rule for: the
// first word of its first statement is where it stopped reading.
PsParseError UnreadScript(const std::string& text) {
  size_t at = text.find_first_not_of(" \t\r\n");
  if (at == std::string::npos) at = 0;
  size_t end = text.find_first_of(" \t\r\n", at);
  const std::string word = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
  return {at, "Unexpected token '" + word + "' in expression or statement.", "UnexpectedToken"};
}

}  // namespace

std::string FromSingleQuoted(const std::string& quoted) {
  std::string out;
  for (size_t i = 0; i < quoted.size(); ++i) {
    out += quoted[i];
    if (quoted[i] == '\'' && i + 1 < quoted.size() && quoted[i + 1] == '\'') ++i;
  }
  return out;
}

std::string ExpandEnv(const std::string& text) {
  static const std::regex variable(R"(\$env:([A-Za-z_][A-Za-z0-9_()]*))", std::regex::icase);
  std::string out;
  auto last = text.cbegin();
  for (std::sregex_iterator it(text.begin(), text.end(), variable), end; it != end; ++it) {
    out.append(last, (*it)[0].first);
    out += Env((*it)[1].str().c_str()).value_or("");
    last = (*it)[0].second;
  }
  out.append(last, text.cend());
  return out;
}

void PsRun::Error(const std::string& command, const std::string& message, const std::string& statement,
                  const std::string& category, const std::string& errorId) {
  size_t at = statement.empty() ? std::string::npos : text_.find(statement);
  size_t line = 1, column = 1;
  if (at != std::string::npos) {
    for (size_t i = 0; i < at; ++i)
      if (text_[i] == '\n') ++line;
    size_t lineStart = text_.rfind('\n', at);
    column = at - (lineStart == std::string::npos ? 0 : lineStart + 1) + 1;
  }
  // An exception a method threw has its message alone, without a command.
  Line(command.empty() ? message : command + " : " + message);
  if (Profile().german)
    Line("In " + (scriptPath_.empty() ? std::string("Zeile") : scriptPath_) + ":" + std::to_string(line) +
         " Zeichen:" + std::to_string(column));
  else
    Line("At " + (scriptPath_.empty() ? std::string("line") : scriptPath_) + ":" + std::to_string(line) +
         " char:" + std::to_string(column));
  if (!statement.empty()) {
    Line("+ " + statement);
    Line("+ " + std::string(statement.size(), '~'));
  }
  Line("    + CategoryInfo          : " + category);
  Line("    + FullyQualifiedErrorId : " + errorId);
  Line(" ");
}

std::string PowershellInput(const ToolCall& call) {
  Invocation inv = ParseInvocation(call.argv);
  if (inv.scriptPath.empty()) return inv.notRecognized.empty() ? inv.command : "";
  auto bytes = ReadBytes(inv.scriptPath);
  // Windows PowerShell reads a script without a byte order mark as ANSI.
  return bytes ? DecodeFileText(*bytes, CP_ACP) : "";
}

int RunPowershell(const ToolCall& call) {
  Invocation inv = ParseInvocation(call.argv);
  std::string script = WithoutCr(call.input);
  const unsigned codePage = TakeUtf8OutputEncoding(script) ? 65001u : ConsoleOutputCodePage();
  auto encoded = [codePage](const std::string& text) { return EncodeText(text, codePage); };
  PsRun run(call, inv.scriptPath, script);
  const std::string notRecognized =
      " is not recognized as the name of a cmdlet, function, script file, or operable program. Check the spelling "
      "of the name, or if a path was included, verify that the path is correct and try again.";
  if (!inv.notRecognized.empty()) {
    run.Error(inv.notRecognized, "The term '" + inv.notRecognized + "'" + notRecognized, inv.notRecognized,
              "ObjectNotFound: (" + inv.notRecognized + ":String) [], CommandNotFoundException",
              "CommandNotFoundException");
  } else if (!inv.scriptPath.empty() && !FileExists(inv.scriptPath)) {
    run.Error("&", "The term '" + inv.scriptPath + "'" + notRecognized, inv.command,
              "ObjectNotFound: (" + inv.scriptPath + ":String) [], CommandNotFoundException",
              "CommandNotFoundException");
  } else if (!inv.scriptPath.empty() && !PolicyRunsScripts(inv.executionPolicy)) {
    // The policy of a Windows client left as it was installed.
    run.Error(inv.command.empty() || inv.command[0] != '&' ? inv.scriptPath : "&",
              "File " + inv.scriptPath +
                  " cannot be loaded because running scripts is disabled on this system. For more information, "
                  "see about_Execution_Policies.",
              inv.command, "SecurityError: (:) [], PSSecurityException", "UnauthorizedAccess");
  } else if (auto error = CheckPsSyntax(run.Text())) {
    NoteNoRule(run.Text());
    WriteStdout(encoded(run.Output()));
    WriteStderr(encoded(PsParseErrorText(run.Text(), inv.scriptPath, *error)));
    return 1;
  } else {
    std::string text = run.Text();
    std::string whole = text;
    while (!whole.empty() && (whole.back() == '\n' || whole.back() == ' ')) whole.pop_back();
    whole.erase(0, std::min(whole.size(), whole.find_first_not_of(" \t\n")));
    const PsRule* matched = nullptr;
    std::smatch m;
    const bool answered = AnswerModuleScript(run) || AnswerAppScripts(run);
    for (const PsRule& rule : kRules) {
      if (answered) break;
      std::regex pattern(rule.pattern, std::regex::icase);
      if (rule.whole ? std::regex_match(whole, m, pattern) : std::regex_search(text, m, pattern)) {
        matched = &rule;
        break;
      }
    }
    if (matched) {
      // The match refers to the text it was made on, which stays alive here.
      matched->answer(run, m);
    } else if (!answered && !Trim(whole).empty() && !AnswerSetupScript(run, whole)) {
      NoteNoRule(run.Text());
      WriteStdout(encoded(run.Output()));
      WriteStderr(encoded(PsParseErrorText(run.Text(), inv.scriptPath, UnreadScript(run.Text()))));
      return 1;
    }
  }
  WriteStdout(encoded(run.Output()));
  return 0;
}

}  // namespace sim
