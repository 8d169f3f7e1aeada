// A PowerShell script as the played PowerShell reads it statement by
// statement: statements (";" and line ends outside quotes and brackets),
// the commands of a pipeline, and a command's words bound to the
// parameters of the cmdlet it names.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

namespace sim {

// The script's statements, trimmed, in order.
std::vector<std::string> PsStatements(const std::string& text);

// The commands of a pipeline ("|" outside quotes and brackets), trimmed.
std::vector<std::string> PsPipeline(const std::string& statement);

// The variables a script has set so far, by name in lower case.
using PsVariables = std::map<std::string, std::string>;

struct PsWord {
  std::string text;        // the value: quotes taken off, escapes and variables resolved
  std::string raw;         // as written
  bool parameter = false;  // -Name (text: Name); -Name:value gives value as well
  bool hasValue = false;
  std::string value;       // of -Name:value
};

// A command's words. A single-quoted string is literal ('' for a quote); a
// double-quoted one and a bare word expand $env:NAME and the script's
// variables, with ` escaping the next character; (...) and {...} are one
// word each, as written.
std::vector<PsWord> PsWords(const std::string& command, const PsVariables& variables);

struct PsParameter {
  const char* name;
  bool isSwitch;
  int position;  // for values given without their name; -1 for none
};

// The words of a command bound to a cmdlet's parameters: names in any case
// and shortened as long as they name one parameter, switches without a
// value, the others by their name or position.
struct PsCall {
  std::string command;                        // as written
  std::map<std::string, std::string> values;  // by the parameter's name in lower case
  std::set<std::string> switches;             // those given, in lower case
  std::string unknown;                        // a parameter name the cmdlet does not have, as written
  std::string unbound;                        // a positional value no parameter takes

  bool Has(const std::string& name) const { return values.count(name) > 0; }
  std::string Value(const std::string& name) const;
  bool Switch(const std::string& name) const { return switches.count(name) > 0; }
};

// The common parameters (-Verbose, -ErrorAction, ...) bind to every cmdlet.
PsCall BindCall(const std::vector<PsWord>& words, const std::vector<PsParameter>& parameters);

}  // namespace sim
