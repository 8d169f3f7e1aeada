// Plays sqlcmd: reads its options as sqlcmd does, connects to a server of
// the state (local instances only while their Windows service runs), logs in
// and answers the batches by the rules of sqlcmd_rules.cpp. A batch that no
// rule reads is answered as the server answers one it cannot parse.
//
// Which sqlcmd it is follows from the folder it runs from (sqlcmd_release.h):
// that release's banner, options, client library and encryption.
//
// Code pages as sqlcmd has them: an input file with a byte order mark is
// Unicode; one without is read in the -f input code page, else in the
// console's input code page (the OEM code page when there is no console),
// never in the ANSI code page. All output goes out in the -f output code
// page, else the console's output code page. -Q comes as UTF-16 from the
// command line and needs none.

#include "sqlcmd.h"

#include <cctype>
#include <cstring>
#include <optional>

#include "journal.h"
#include "machine.h"
#include "profile.h"
#include "sqlcmd_release.h"
#include "sqllogin.h"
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
  bool usage = false;                    // -?: the banner and the options, nothing else
  bool encrypt = false;                  // -N
  char encryptLevel = 0;                 // the letter attached to -N (s, m, o); 0 for none
  bool trustCertificate = false;         // -C
  // What sqlcmd says of a command line it does not take (on standard error,
  // exit code 1); nothing of the call runs.
  std::string refused;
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

bool Knows(const SqlcmdRelease& release, char letter) {
  return letter == '?' || (letter != '\0' && std::strchr(release.options, letter) != nullptr);
}

// Options that take a value, attached (-Sname) or as the next argument.
bool TakesValue(char letter) { return letter != '\0' && std::strchr("acdfFhHilmoPqQsStUvVwyYKzZ", letter) != nullptr; }

// Switches that may carry one letter attached (-r1, -Ns): the letters each takes.
const char* SuffixesOf(const SqlcmdRelease& release, char letter) {
  switch (letter) {
    case 'k': return "12";
    case 'r': return "01";
    case 'p':
    case 'X': return "1";
    case 'L': return "c";
    case 'N': return *release.encryptLevels ? release.encryptLevels : nullptr;
    default: return nullptr;
  }
}

bool IsPrefix(char c) { return c == '-' || c == '/'; }

// Whether the argument after an option that needs a value is the next
// option instead: a prefix and a letter the release knows (-h -1 takes the
// number as the value).
bool StartsOption(const SqlcmdRelease& release, const std::string& arg) {
  return arg.size() >= 2 && IsPrefix(arg[0]) && !std::isdigit(static_cast<unsigned char>(arg[1])) &&
         Knows(release, arg[1]);
}

std::string HelpHint(const std::string& what, const std::string& complaint) {
  return "Sqlcmd: '" + what + "': " + complaint + ". Enter '-?' for help.";
}

// The command line as the release's sqlcmd reads it: "-" and "/" start an
// option, a value is attached or the next argument, a few switches take one
// letter attached. The first thing it does not take refuses the call.
SqlcmdOptions ParseOptions(const std::vector<std::string>& argv, const SqlcmdRelease& release) {
  SqlcmdOptions o;
  for (size_t i = 0; i < argv.size() && o.refused.empty(); ++i) {
    const std::string& arg = argv[i];
    if (arg.empty() || !IsPrefix(arg[0])) {
      o.refused = HelpHint(arg, "Unexpected argument");
      break;
    }
    if (arg.size() == 1) {
      o.refused = "Sqlcmd: Error: '-' or '/' does not have an associated argument.\r\nEnter '-?' for help.";
      break;
    }
    const char letter = arg[1];
    const std::string attached = arg.substr(2);
    // A number is no option; it keeps its prefix in the message, a letter
    // does not.
    if (std::isdigit(static_cast<unsigned char>(letter))) {
      o.refused = HelpHint(arg, "Unknown Option");
      break;
    }
    if (!Knows(release, letter)) {
      o.refused = HelpHint(arg.substr(1), "Unknown Option");
      break;
    }
    if (TakesValue(letter)) {
      std::string value = attached;
      if (value.empty()) {
        if (i + 1 >= argv.size() || StartsOption(release, argv[i + 1])) {
          o.refused = HelpHint(std::string("-") + letter, "Missing argument");
          break;
        }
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
          while (i + 1 < argv.size() && argv[i + 1].find('=') != std::string::npos && !IsPrefix(argv[i + 1][0])) ++i;
          break;
        default: break;  // -P is ignored on purpose: the password comes from SQLCMDPASSWORD alone
      }
      continue;
    }
    if (const char* suffixes = SuffixesOf(release, letter)) {
      if (!attached.empty() && (attached.size() != 1 || !std::strchr(suffixes, attached[0]))) {
        o.refused = std::string("Sqlcmd: Command -") + letter + ": Invalid Parameters passed.";
        break;
      }
    } else if (!attached.empty()) {
      o.refused = HelpHint(attached, "Unexpected argument");
      break;
    }
    switch (letter) {
      case '?': o.usage = true; break;
      case 'E': o.trusted = true; break;
      case 'I': o.quotedIdentifiers = true; break;
      case 'b': o.abortOnError = true; break;
      case 'C': o.trustCertificate = true; break;
      case 'N':
        o.encrypt = true;
        o.encryptLevel = attached.empty() ? 0 : attached[0];
        break;
      default: break;
    }
  }
  return o;
}

// The release this program plays, or the default one to read a command
// line with when it runs from elsewhere.
const SqlcmdRelease& ReleaseOrDefault() {
  const SqlcmdRelease* release = RunningSqlcmdRelease();
  return release ? *release : DefaultSqlcmdRelease();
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

std::string ErrorPrefix(const SqlcmdRelease& release) {
  return std::string(Profile().german ? "Sqlcmd: Fehler: " : "Sqlcmd: Error: ") + release.driver + " : ";
}

// What sqlcmd prints when no connection comes about, in the words of its
// client library. sqlcmd speaks the machine's language; the library's own
// texts stay English.
void ConnectionFailed(SqlOutput& out, const SqlcmdRelease& release, bool malformed = false) {
  const std::string prefix = ErrorPrefix(release);
  if (release.odbcMajor == 0) {
    // SQL Native Client through OLE DB: the network library's error with
    // its HRESULT first, then the provider's.
    const std::string level = Profile().german ? ", Ebene 16, Status 1" : ", Level 16, State 1";
    if (malformed) {
      out.Line("HResult 0x57" + level);
      out.Line("SQL Network Interfaces: Connection string is not valid [87]. ");
    } else {
      out.Line("HResult 0x2" + level);
      out.Line("Named Pipes Provider: Could not open a connection to SQL Server [2]. ");
    }
    out.Line(prefix +
             "An error has occurred while establishing a connection to the server. When connecting to SQL Server "
             "2005, this failure may be caused by the fact that under the default settings SQL Server does not allow "
             "remote connections..");
    out.Line(prefix + "Login timeout expired.");
    return;
  }
  if (malformed)
    out.Line(prefix + "SQL Server Network Interfaces: Connection string is not valid [87]. .");
  else
    out.Line(prefix + "Named Pipes Provider: Could not open a connection to SQL Server [2]. .");
  out.Line(prefix + "Login timeout expired.");
  out.Line(prefix +
           "A network-related or instance-specific error has occurred while establishing a connection to SQL "
           "Server. Server is not found or not accessible. Check if instance name is correct and if SQL Server is "
           "configured to allow remote connections. For more information see SQL Server Books Online..");
}

// Whether the connection is encrypted: -N asks for it; a release that
// encrypts by default does unless -No.
bool Encrypted(const SqlcmdOptions& o, const SqlcmdRelease& release) {
  if (release.encryptsByDefault) return o.encryptLevel != 'o';
  return o.encrypt;
}

// An encrypted connection checks the server's certificate unless -C trusts
// it (strict encryption checks it all the same). Every server here presents
// the self-signed certificate SQL Server makes for itself, which no
// authority vouches for: the driver refuses it. Windows gives the reason in
// its own language; its message ends with a line break, after which sqlcmd
// puts its full stop.
bool CertificateRefused(const SqlcmdOptions& o, const SqlcmdRelease& release, SqlOutput& out) {
  if (!Encrypted(o, release) || (o.trustCertificate && o.encryptLevel != 's')) return false;
  const std::string prefix = ErrorPrefix(release);
  out.Line(prefix + "SSL Provider: " +
           (Profile().german ? "Die Zertifikatkette wurde von einer nicht vertrauensw\xC3\xBCrdigen "
                               "Zertifizierungsstelle ausgestellt."
                             : "The certificate chain was issued by an authority that is not trusted."));
  out.Line(".");
  out.Line(prefix + "Client unable to establish connection" +
           (release.odbcMajor >= 18
                ? ". For solutions related to encryption errors, see https://go.microsoft.com/fwlink/?linkid=2226722."
                : "."));
  return true;
}

// Who the call is inside the server, or nothing (and the message) when the
// server refuses it.
std::optional<SqlEntry> LogIn(const SqlcmdOptions& o, const Target& t, SqlOutput& out) {
  const bool sqlAuthentication = o.login.has_value() && !o.trusted;
  std::string refused;
  auto entry = EnterServer(*t.server, sqlAuthentication ? o.login : std::nullopt,
                           Env("SQLCMDPASSWORD").value_or(""), refused);
  if (!entry) out.Message(18456, 14, 1, t.serverName, 1, "Login failed for user '" + refused + "'.");
  return entry;
}

void Usage(SqlOutput& out, const SqlcmdRelease& release) {
  out.Line("Microsoft (R) SQL Server Command Line Tool");
  out.Line(std::string("Version ") + release.version);
  out.Line(release.copyright);
  out.Line("");
  for (const std::string& line : Split(release.usage, "\n"))
    if (!line.empty()) out.Line(line);
}

int Finish(const SqlOutput& out, int code) {
  WriteStdout(out.Bytes());
  return code;
}

}  // namespace

// The text as sqlcmd decodes it, so that the journal shows what it saw.
std::string SqlcmdInput(const ToolCall& call) {
  const SqlcmdOptions options = ParseOptions(call.argv, ReleaseOrDefault());
  std::string text;
  if (!options.refused.empty() || options.usage || !options.badCodePage.empty()) return text;
  for (const std::string& file : options.inputFiles) text += ReadInputFile(file, options).value_or("");
  return text;
}

int RunSqlcmd(const ToolCall& call) {
  const SqlcmdRelease* release = RunningSqlcmdRelease();
  if (!release) {
    WriteStderr("toolstub: sqlcmd runs from " + RunningProgramFolder() +
                ", where no release of sqlcmd lives; machine_sqlcmd (sim/machine-lib.sh) installs one\r\n");
    return 1;
  }
  SqlcmdOptions options = ParseOptions(call.argv, *release);
  if (!options.refused.empty()) {
    WriteStderr(ConsoleText(options.refused + "\r\n"));
    return 1;
  }
  SqlOutput out;
  out.SetCodePage(options.outputCodePage ? options.outputCodePage : ConsoleOutputCodePage());
  if (options.usage) {
    Usage(out, *release);
    return Finish(out, 0);
  }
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
    ConnectionFailed(out, *release);
    return Finish(out, 1);
  }

  Target target = FindServer(state, options.server);
  if (!target.server || !SqlServerAnswers(*target.server)) {
    ConnectionFailed(out, *release, target.malformed);
    return Finish(out, 1);
  }
  if (CertificateRefused(options, *release, out)) return Finish(out, 1);
  auto entry = LogIn(options, target, out);
  if (!entry) return Finish(out, 1);

  SqlSession session{state, *target.server, target.serverName, entry->login, out};
  session.groups = entry->groups;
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
