#include "hostile/recorder.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "common/text.h"
#include "fake/app_fixture.h"
#include "fake/sqlcmd_output.h"
#include "shell/layout.h"
#include "sysaccess/encodings.h"
#include "shell/loop.h"
#include "shell/startup.h"

namespace ferrule::testing {

const char* KindName(Artifact::Kind kind) {
  switch (kind) {
    case Artifact::Sql: return "SQL";
    case Artifact::PowerShell: return "PowerShell";
    case Artifact::CmdLine: return "command line";
    case Artifact::Cmd: return "cmd line";
    case Artifact::Vbs: return "VBScript";
  }
  return "?";
}

namespace {

const char* kTemp = "C:\\Users\\user1\\Temp";

std::string Lf(const std::string& text) { return ReplaceAll(text, "\r\n", "\n"); }

Artifact Make(Artifact::Kind kind, const std::string& text, const EnvironmentAdditions& env) {
  Artifact a{kind, text, {}, env};
  switch (kind) {
    case Artifact::Sql: a.tokens = LexSql(Lf(text)); break;
    case Artifact::PowerShell: a.tokens = LexPowerShell(Lf(text)); break;
    case Artifact::CmdLine: a.tokens = LexCommandLine(text, false); break;
    case Artifact::Cmd: a.tokens = LexCommandLine(text, true); break;
    case Artifact::Vbs: a.tokens = LexVbs(Lf(text)); break;
  }
  return a;
}

// The program of a CreateProcess command line and the rest of it.
std::pair<std::string, std::string> SplitProgram(const std::string& commandLine) {
  if (!commandLine.empty() && commandLine[0] == '"') {
    const std::size_t end = commandLine.find('"', 1);
    if (end != std::string::npos)
      return {commandLine.substr(1, end - 1), end + 2 <= commandLine.size() ? commandLine.substr(end + 2) : ""};
  }
  const std::size_t blank = commandLine.find(' ');
  if (blank == std::string::npos) return {commandLine, ""};
  return {commandLine.substr(0, blank), commandLine.substr(blank + 1)};
}

bool IsCmd(const std::string& program) { return EqualsNoCase(FileNameOf(program), "cmd.exe"); }

const char* Extension(Artifact::Kind kind) {
  switch (kind) {
    case Artifact::Sql: return "sql";
    case Artifact::PowerShell: return "ps1";
    case Artifact::CmdLine: return "cmdline";
    case Artifact::Cmd: return "cmd";
    case Artifact::Vbs: return "vbs";
  }
  return "txt";
}

void WriteFile(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

}  // namespace

std::string Slug(const std::string& name) {
  std::string slug;
  for (char c : name) {
    if (std::isalnum(static_cast<unsigned char>(c)))
      slug += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    else if (!slug.empty() && slug.back() != '-')
      slug += '-';
  }
  while (!slug.empty() && slug.back() == '-') slug.pop_back();
  return slug;
}

void WriteComposed(const std::string& entry, const std::string& slot, const std::string& value,
                   const std::vector<Artifact>& artifacts) {
  const char* dir = std::getenv("FERRULE_COMPOSED_DIR");
  if (!dir || !*dir) return;
  const std::filesystem::path folder = std::filesystem::path(dir) / Slug(entry) / slot;
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  WriteFile(folder / "value.txt", value);
  for (std::size_t i = 0; i < artifacts.size(); ++i) {
    char number[8];
    std::snprintf(number, sizeof number, "%03zu", i + 1);
    WriteFile(folder / (std::string(number) + "." + Extension(artifacts[i].kind)), artifacts[i].text);
    if (artifacts[i].env.empty()) continue;
    std::string lines;
    for (const auto& [name, v] : artifacts[i].env) lines += name + "=" + v + "\n";
    WriteFile(folder / (std::string(number) + ".env"), lines);
  }
}

Session::Session(std::vector<std::string> names) {
  for (const std::string& n : names) databases.push_back({n});
  FoundSqlcmd(app);
  m.AddSqlServerService("MSSQLSERVER", "SQL Server (MSSQLSERVER)", "15.0.4153.1", kServiceRunning);
  m.AddFolder(kTemp);
  m.onProcess = [this](const ProcessCall& call) {
    std::string input;
    auto record = [&](Artifact::Kind kind, const std::string& text) { artifacts.push_back(Make(kind, text, call.extra)); };
    std::string program, rest;
    if (call.captured) {
      std::tie(program, rest) = SplitProgram(call.commandLine);
      record(IsCmd(program) ? Artifact::Cmd : Artifact::CmdLine, IsCmd(program) ? rest : call.commandLine);
    } else {
      program = call.file;
      rest = call.parameters;
      record(IsCmd(program) ? Artifact::Cmd : Artifact::CmdLine,
             IsCmd(program) ? rest : "\"" + program + "\" " + rest);
    }
    const bool sqlcmd = EqualsNoCase(FileNameOf(program), "SQLCMD.EXE");
    if (sqlcmd) {
      const Tokens args = LexCommandLine(rest, false);
      for (std::size_t i = 0; i + 1 < args.size(); ++i) {
        if (args[i].text == "-i") input = m.FileText(args[i + 1].text);
        if (args[i].text == "-Q") input = args[i + 1].text;
      }
      // A batch reaches sqlcmd through -Q or, once it has lines or quotes, an input file.
      std::string batch = input;
      while (!batch.empty() && (batch.back() == '\n' || batch.back() == '\r')) batch.pop_back();
      record(Artifact::Sql, batch);
    } else if (ContainsNoCase(rest, "powershell.exe")) {
      // What PowerShell itself reads: the text after -command, and the script
      // file, UTF-8 after its byte-order mark.
      const std::size_t command = ToLower(rest).find("-command \"");
      if (command != std::string::npos) {
        const std::size_t start = command + 10, end = rest.find('"', start);
        record(Artifact::PowerShell, rest.substr(start, end == std::string::npos ? std::string::npos : end - start));
      }
      input = Decode(m, kPowerShellText.writes, m.FileText(m.GetEnv("temp") + "\\ferrule.ps1"));
      record(Artifact::PowerShell, input);
    } else if (ContainsNoCase(program, "wscript")) {
      const Tokens args = LexCommandLine(rest, false);
      if (!args.empty()) input = m.FileText(args[0].text);
      record(Artifact::Vbs, input);
    }
    if (answer)
      if (std::optional<ProcessBehaviour> b = answer(call, input)) return *b;
    if (sqlcmd) {
      if (call.commandLine.find("@@ServiceName") != std::string::npos)
        return ProcessBehaviour{true, SqlTableOutput({{"", 128}}, {{"MSSQLSERVER"}})};
      if (input.find("sysdatabases") != std::string::npos)
        return ProcessBehaviour{true, SqlTableOutput({{"name", 128}}, databases)};
      if (input.find("IS_SRVROLEMEMBER") != std::string::npos)
        return ProcessBehaviour{true, SqlTableOutput({{"IsSysAdmin", 11}}, {{"1"}})};
    }
    return ProcessBehaviour{true, ""};
  };
}

void Session::Start() {
  ProcessStart(app);
  ConnectSequence(app);
  artifacts.clear();
}

void Session::Click(int id) { HandleEvent(app, UiEvent{UiEvent::Control, id}); }

void Session::SelectDatabase(const std::string& name) {
  for (int row = 0; row < m.RowCount(kDatabaseList); ++row)
    if (m.RowCell(kDatabaseList, row, 0) == name) {
      m.SelectRow(kDatabaseList, row);
      Click(kDatabaseList);
      return;
    }
}

}  // namespace ferrule::testing
