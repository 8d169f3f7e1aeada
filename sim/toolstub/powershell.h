// The played PowerShell: what a script run sees, how it answers, and the
// rules that know the scripts the program sends.
#pragma once

#include <optional>
#include <regex>
#include <string>

#include "tool.h"

namespace sim {

class PsRun {
 public:
  PsRun(const ToolCall& call, std::string scriptPath, std::string text)
      : call_(call), scriptPath_(std::move(scriptPath)), text_(std::move(text)) {}

  // The script text with its line ends as LF.
  const std::string& Text() const { return text_; }
  const ToolCall& Call() const { return call_; }
  const std::string& ScriptPath() const { return scriptPath_; }

  // One line of output (Write-Output, Write-Host and the host's formatting
  // all end up on standard output).
  void Line(const std::string& line) { out_ += line + "\r\n"; }

  // An error record as the console host prints it: the message, where in
  // the script the failing command stands, its category and error id.
  // statement is the text of the command as it stands in the script;
  // command "" for an exception a method threw (the message alone). The
  // position line is in the machine's language.
  void Error(const std::string& command, const std::string& message, const std::string& statement,
             const std::string& category, const std::string& errorId);

  const std::string& Output() const { return out_; }

 private:
  const ToolCall& call_;
  std::string scriptPath_;  // "" for a command given on the command line
  std::string text_;
  std::string out_;
};

// Where and why PowerShell's parser refuses a script (pssyntax.cpp).
struct PsParseError {
  size_t offset;  // in the script text (line ends LF)
  std::string message;
  std::string errorId;
};
std::optional<PsParseError> CheckPsSyntax(const std::string& text);
// The console host's report of a parse error, lines ended with CR LF.
// scriptPath "" for a command given on the command line ("At line:1 ...").
std::string PsParseErrorText(const std::string& text, const std::string& scriptPath, const PsParseError& error);

// "It''s" -> "It's": the content of a single-quoted PowerShell string.
std::string FromSingleQuoted(const std::string& quoted);

// A double-quoted PowerShell string's content with $env:NAME expanded.
std::string ExpandEnv(const std::string& text);

// The rules, each answering one script the program sends.
void AnswerCertificate(PsRun& run, const std::smatch& match);
void AnswerMountImage(PsRun& run, const std::smatch& match);
void AnswerDismountImage(PsRun& run, const std::smatch& match);

// A script that loads a module first, read statement by statement
// (psmodule.cpp); false when the script does not start so.
bool AnswerModuleScript(PsRun& run);

// Stops or starts a Windows service and waits for it: "" when it did,
// "not found", or why not (pssetup.cpp).
std::string ControlService(const std::string& name, bool start);

// The product setup scripts (pssetup.cpp); false when the script is none of them.
bool AnswerSetupScript(PsRun& run, const std::string& script);

// The product's app-install script and the Visual Studio Code download
// (psapps.cpp); false when the script is none of them.
bool AnswerAppScripts(PsRun& run);

}  // namespace sim
