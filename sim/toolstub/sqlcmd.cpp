// Plays sqlcmd: reads its options as sqlcmd does, connects to a server of
// the state (local instances only while their Windows service runs), logs in
// and answers the batches by the rules of sqlcmd_rules.cpp. A batch that no
// rule reads is answered as the server answers one it cannot parse.
//
// Code pages as sqlcmd has them: an input file with a byte order mark is
// Unicode; one without is read in the -f input code page, else in the
// console's input code page (the OEM code page when there is no console),
// never in the ANSI code page. All output goes out in the -f output code
// page, else the console's output code page. -Q comes as UTF-16 from the
// command line and needs none.

#include "sqlcmd.h"

#include <cstring>
#include <optional>

#include "journal.h"
#include "machine.h"
#include "profile.h"
#include "text.h"
#include "tool.h"

namespace sim {

namespace {

struct SqlcmdOptions {
  std::string server;                    // -S; empty: the default instance here
  std::optional<std::string> login;      // -U; none: Windows authentication
  bool trusted = false;                  // -E
  bool quotedIdentifiers = false;        // -I: "x" names an object; otherwise it is a string
  bool abortOnError = false;             // -b: stop at the first error above level 10, exit 1
  std::optional<std::string> query;      // -Q or -q
  std::vector<std::string> inputFiles;   // -i, several or comma-separated
  unsigned inputCodePage = 0;            // -f: the code page of files without a byte order mark
  unsigned outputCodePage = 0;           // -f: the code page of everything written
  std::string badCodePage;               // a -f value sqlcmd does not take, as given
};

// -f codepage | i:codepage[,o:codepage] | o:codepage[,i:codepage]: one
// number sets both; false for anything else or a code page Windows lacks.
bool ParseCodePages(const std::string& value, SqlcmdOptions& o) {
  auto number = [](const std::string& text, unsigned& cp) {
    if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos) return false;
    cp = static_cast<unsigned>(std::stoul(text));
    return cp != 0 && IsKnownCodePage(cp);
  };
  const std::vector<std::string> parts = Split(value, ",");
  if (parts.size() == 1 && number(parts[0], o.inputCodePage)) {
    o.outputCodePage = o.inputCodePage;
    return true;
  }
  if (parts.size() > 2) return false;
  bool input = false, output = false;
  for (const std::string& part : parts) {
    const std::string kind = Lower(part.substr(0, 2)), rest = part.size() > 2 ? part.substr(2) : "";
    if (kind == "i:" && !input && number(rest, o.inputCodePage)) input = true;
    else if (kind == "o:" && !output && number(rest, o.outputCodePage)) output = true;
    else return false;
  }
  return true;
}

// Options that take a value, attached (-Sname) or as the next argument.
bool TakesValue(char letter) {
  return letter != '\0' && std::strchr("acdfhHilmoPqQsStUvVwyYKzZ", letter) != nullptr;
}

SqlcmdOptions ParseOptions(const std::vector<std::string>& argv) {
  SqlcmdOptions o;
  for (size_t i = 0; i < argv.size(); ++i) {
    const std::string& arg = argv[i];
    if (arg.size() < 2 || (arg[0] != '-' && arg[0] != '/')) continue;  // tolerated, as stray words are
    char letter = arg[1];
    if (!TakesValue(letter)) {
      if (letter == 'E') o.trusted = true;
      if (letter == 'I') o.quotedIdentifiers = true;
      if (letter == 'b') o.abortOnError = true;
      continue;
    }
    std::string value;
    if (arg.size() > 2) {
      value = arg.substr(2);
    } else if (i + 1 < argv.size()) {
      value = argv[++i];
    }
    switch (letter) {
      case 'S': o.server = value; break;
      case 'U': o.login = value; break;
      case 'Q':
      case 'q': o.query = value; break;
      case 'f':
        if (!ParseCodePages(value, o)) o.badCodePage = value;
        break;
      case 'i':
        for (const std::string& file : Split(value, ","))
          if (!Trim(file).empty()) o.inputFiles.push_back(Trim(file));
        break;
      case 'v':  // -v name=value [name=value ...]
        while (i + 1 < argv.size() && argv[i + 1].find('=') != std::string::npos && argv[i + 1][0] != '-') ++i;
        break;
      default: break;  // -P is ignored on purpose: the password comes from SQLCMDPASSWORD alone
    }
  }
  return o;
}

// A relative path is taken from the working folder, as Windows does anyway.
std::optional<std::string> ReadInputFile(const std::string& path, const SqlcmdOptions& o) {
  auto bytes = ReadBytes(path);
  if (!bytes) return std::nullopt;
  return DecodeFileText(*bytes, o.inputCodePage ? o.inputCodePage : ConsoleInputCodePage());
}

// Batches end at lines that hold only "go" (and an optional count); the text
// after the last such line is the final batch.
std::vector<std::string> SplitBatches(const std::string& script) {
  std::vector<std::string> batches;
  std::string current;
  for (const std::string& raw : Split(script, "\n")) {
    std::string line = raw;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::string word = Lower(Trim(line));
    bool go = word == "go" || (word.rfind("go ", 0) == 0 && Trim(word.substr(3)).find_first_not_of("0123456789") ==
                                                               std::string::npos);
    if (go) {
      if (!Trim(current).empty()) batches.push_back(current);
      current.clear();
    } else {
      current += line + "\n";
    }
  }
  if (!Trim(current).empty()) batches.push_back(current);
  return batches;
}

// ------------------------------------------------------------ connecting

struct Target {
  Server* server = nullptr;
  std::string serverName;  // as @@SERVERNAME
  bool malformed = false;  // "HOST\" with nothing after the backslash
};

// -S as sqlcmd takes it: [protocol:]host[\\instance][,port].
Target FindServer(SqlState& state, std::string name) {
  size_t colon = name.find(':');
  if (colon != std::string::npos && colon > 1) name.erase(0, colon + 1);
  name = Trim(name.substr(0, name.find(',')));
  Target t;
  t.malformed = !name.empty() && name.back() == '\\';
  if (!t.malformed) t.server = FindSqlServer(state, name, &t.serverName);
  return t;
}

// What sqlcmd prints when no connection comes about.
// sqlcmd speaks the machine's language; the driver's own texts stay English.
void ConnectionFailed(SqlOutput& out, bool malformed = false) {
  const std::string driver = std::string(Profile().german ? "Sqlcmd: Fehler: " : "Sqlcmd: Error: ") +
                             "Microsoft ODBC Driver 17 for SQL Server : ";
  if (malformed)
    out.Line(driver + "SQL Server Network Interfaces: Connection string is not valid [87]. .");
  else
    out.Line(driver + "Named Pipes Provider: Could not open a connection to SQL Server [2]. .");
  out.Line(driver + "Login timeout expired.");
  out.Line(driver +
           "A network-related or instance-specific error has occurred while establishing a connection to SQL "
           "Server. Server is not found or not accessible. Check if instance name is correct and if SQL Server is "
           "configured to allow remote connections. For more information see SQL Server Books Online..");
}

// The login the call connects as, or nothing (and the message) when the
// server refuses it.
std::optional<std::string> LogIn(const SqlcmdOptions& o, const Target& t, SqlOutput& out) {
  bool sqlAuthentication = o.login.has_value() && !o.trusted;
  std::string name = sqlAuthentication ? *o.login : WindowsLogin();
  const Login* login = t.server->FindLogin(name);
  bool accepted = login && (sqlAuthentication ? login->kind == "sql" &&
                                                    login->password == Env("SQLCMDPASSWORD").value_or("")
                                              : login->kind == "windows");
  if (accepted) return login->name;
  out.Message(18456, 14, 1, t.serverName, 1, "Login failed for user '" + name + "'.");
  return std::nullopt;
}

int Finish(const SqlOutput& out, int code) {
  WriteStdout(out.Bytes());
  return code;
}

}  // namespace

// The text as sqlcmd decodes it, so that the journal shows what it saw.
std::string SqlcmdInput(const ToolCall& call) {
  const SqlcmdOptions options = ParseOptions(call.argv);
  std::string text;
  if (!options.badCodePage.empty()) return text;
  for (const std::string& file : options.inputFiles) text += ReadInputFile(file, options).value_or("");
  return text;
}

int RunSqlcmd(const ToolCall& call) {
  SqlcmdOptions options = ParseOptions(call.argv);
  SqlOutput out;
  out.SetCodePage(options.outputCodePage ? options.outputCodePage : ConsoleOutputCodePage());
  if (!options.badCodePage.empty()) {
    out.Line("Sqlcmd: '-f " + options.badCodePage + "': Unexpected argument. Enter '-?' for help.");
    return Finish(out, 1);
  }

  std::vector<std::string> batches;
  if (options.query) batches.push_back(*options.query);
  for (const std::string& file : options.inputFiles) {
    auto text = ReadInputFile(file, options);
    if (!text) {
      out.Line("Sqlcmd: '" + file + "': Invalid filename.");
      return Finish(out, 1);
    }
    for (std::string& batch : SplitBatches(*text)) batches.push_back(std::move(batch));
  }

  const std::string statePath = StatePath();
  SqlState state;
  std::string error;
  if (!LoadState(statePath, state, error)) {
    WriteStderr("toolstub: sqlcmd: " + error + "\r\n");
    ConnectionFailed(out);
    return Finish(out, 1);
  }

  Target target = FindServer(state, options.server);
  if (!target.server || !SqlServerAnswers(*target.server)) {
    ConnectionFailed(out, target.malformed);
    return Finish(out, 1);
  }
  auto login = LogIn(options, target, out);
  if (!login) return Finish(out, 1);

  SqlSession session{state, *target.server, target.serverName, *login, out};
  session.quotedIdentifiers = options.quotedIdentifiers;
  session.nocount = Profile().nocount;
  // Without -b sqlcmd reports errors and goes on with the next batch, and
  // its exit code stays 0; with -b it stops at the batch that raised an
  // error above level 10 and exits with 1.
  int code = 0;
  for (const std::string& batch : batches) {
    SqlLexed lexed = LexSql(batch, options.quotedIdentifiers);
    std::optional<SqlSyntaxError> error = lexed.error;
    size_t reached = 0;
    if (!error && !lexed.tokens.empty() && !AnswerBatch(session, lexed.tokens, reached))
      error = IncorrectSyntaxNear(lexed.tokens, reached);
    if (error) {
      NoteNoRule(Trim(batch));
      for (const auto& message : error->messages)
        out.Message(message.number, 15, 1, session.serverName, error->line, message.text);
    }
    if (out.TakeLevel() > 10 && options.abortOnError) {
      code = 1;
      break;
    }
  }

  if (session.changed && !SaveState(statePath, state)) {
    WriteStderr("toolstub: sqlcmd: cannot write " + statePath + "\r\n");
    return Finish(out, 1);
  }
  return Finish(out, code);
}

}  // namespace sim
