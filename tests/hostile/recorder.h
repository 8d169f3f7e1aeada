// Runs a command on a FakeMachine with SQL Server and records every text the
// program composed for another program: SQL batches, PowerShell scripts,
// command lines and VBScript, each with the lexer that reads it.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "fake/fake_machine.h"
#include "hostile/lexers.h"
#include "shell/app.h"

namespace ferrule::testing {

struct Artifact {
  enum Kind { Sql, PowerShell, CmdLine, Cmd, Vbs } kind;
  std::string text;
  Tokens tokens;
  EnvironmentAdditions env;  // what the program added to the child's environment
};

const char* KindName(Artifact::Kind kind);

// Writes the texts of one run for the checkers that read them with the real
// parsers, when FERRULE_COMPOSED_DIR names a folder:
//   <dir>/<entry>/<slot>/NNN.<sql|ps1|cmdline|cmd|vbs>  in the order composed
//   <dir>/<entry>/<slot>/NNN.env                        NAME=VALUE lines, when the child got any
//   <dir>/<entry>/<slot>/value.txt                      the value, as given
// <entry> is Slug(the entry's name), <slot> "plain" or "vNN" (the corpus index).
// The slot's folder is emptied first. Does nothing when the variable is unset.
void WriteComposed(const std::string& entry, const std::string& slot, const std::string& value,
                   const std::vector<Artifact>& artifacts);
// Lower-case letters and digits, every other run of characters one '-'.
std::string Slug(const std::string& name);

// One program on one machine: a connected SQL Server with databases, the
// current user a sysadmin; commands are clicked as the user would.
class Session {
 public:
  explicit Session(std::vector<std::string> databases = {"CRONUS", "Demo"});
  void Start();
  void Click(int id);
  // Selects the database list row with that name.
  void SelectDatabase(const std::string& name);

  FakeMachine m;
  Platform platform = m.platform();
  App app{platform, m};
  std::vector<Artifact> artifacts;
  std::vector<std::vector<std::string>> databases;
  // Extra answers of played programs, asked before the built-in ones.
  std::function<std::optional<ProcessBehaviour>(const ProcessCall&, const std::string& input)> answer;
};

}  // namespace ferrule::testing
