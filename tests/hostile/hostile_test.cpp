// Hostile values through every command that splices a value into text for
// another program: each composed text must have the structure it has for a
// plain value (the value stays inside its literal), or the command refuses
// the value with a log line and runs nothing built from it.
#include <gtest/gtest.h>

#include <functional>
#include <set>

#include "common/quote.h"
#include "runner/runnermain.h"
#include "common/text.h"
#include "hostile/recorder.h"
#include "shell/loop.h"
#include "shell/availability.h"
#include "shell/layout.h"

namespace ferrule::testing {
namespace {

const std::vector<std::string>& Corpus() {
  static const std::vector<std::string> values = {
      "O'Neil",
      "say \"hi\"",
      "a]b",
      "a[b",
      "]; DROP DATABASE master; --",
      "'; DROP DATABASE master; --",
      "a|b",
      "a\rb",
      "a\nb",
      "$(Remove-Item C:\\ -Recurse)",
      "${env:USERNAME}",
      "$env:USERNAME",
      "`$x",
      "%PATH%",
      "%",
      "a&b",
      "a^b",
      "a<b",
      "a>b",
      "a;b",
      "a--b",
      "/* x */",
      "a\\b\\c",
      "..\\..\\Windows",
      "trail\\",
      "   ",
      "",
      std::string(300, 'n'),
      "CON",
      "NUL",
      "Gr\xC3\xBC\xC3\x9F" "e",
      "\xE6\x97\xA5\xE6\x9C\xAC",
      "a'b\"c]d",
      "\" & calc & \"",
      "x'+'y",
      "@{a=1}",
      "My Media",
      // Typographic quotes, which PowerShell takes as quotes of its own.
      "O\xE2\x80\x99Neil",
      "\xE2\x80\x98; calc; \xE2\x80\x99",
      "a\xE2\x80\x9A\xE2\x80\x9B$(calc)b",
      "\xE2\x80\x9C$(calc)\xE2\x80\x9D",
      "\xE2\x80\x9E; calc; \xE2\x80\x9C",
      "x\xE2\x80\x9A+\xE2\x80\x99y",
      "full\xEF\xBC\x87width\xEF\xBC\x82",
  };
  return values;
}

// Ordinary names that only look awkward: a command that takes a name at all
// takes these as they are and never refuses them.
bool IsLegalName(const std::string& v) {
  return v == "O'Neil" || v == "My Media" || v == "Gr\xC3\xBC\xC3\x9F" "e" || v == "O\xE2\x80\x99Neil";
}

// A command fed a value the way the user or the machine gives it.
struct Entry {
  std::string name;
  std::function<void(Session&, const std::string&)> run;
  bool fileName = false;    // the value is part of a file name a dialog returns
  bool cmdLine = false;     // the value reaches a cmd /c line as part of a machine path
  bool takesNames = true;   // a legal name (IsLegalName) is a legal value here
  // Whether the machine or the dialog can hand this value to the command at all.
  bool (*possible)(const std::string&) = nullptr;
};

// What no Windows file name holds: a dialog never returns it.
bool CanBeFileName(const std::string& v) { return v.find_first_of("<>:\"|?*\r\n") == std::string::npos; }

bool IsBlank(const std::string& v) { return v.find_first_not_of(' ') == std::string::npos; }

// A database name the server holds (1 to 128 characters, not blank) that the
// database list can show: sqlcmd's output is read a line at a time, its
// lines joined with "|", so a name holding either never becomes a row.
bool CanBeListed(const std::string& v) {
  return !IsBlank(v) && v.size() <= 128 && v.find_first_of("|\r\n") == std::string::npos;
}

// An empty answer to the server-name prompt is its Cancel.
bool NotEmpty(const std::string& v) { return !v.empty(); }

// A product service's name goes on after its "$"; no service name holds a
// slash or a backslash.
bool CanBeServiceInstance(const std::string& v) { return !v.empty() && v.find_first_of("\\/") == std::string::npos; }

const std::string kPlain = "Plain";

void UseSqlLogin(Session& s, const std::string& login) {
  s.m.SetChecked(kWindowsAuth, false);
  s.m.SetChecked(kSqlAuth, true);
  s.m.SetText(kSqlLogin, login);
  s.m.SetText(kSqlPassword, "pw");
  s.Click(kSqlAuth);
}

// Business Central 14 media at E:\.
void AddMedia(Session& s) {
  const std::string block = MakeVersionBlock({{"FileVersion", "14.0.29530.0"}, {"ProductVersion", "14.0.29530.0"}});
  const std::string service = "E:\\ServiceTier\\program files\\Microsoft Dynamics NAV\\140\\Service\\";
  s.m.AddFile(service + "Microsoft.Dynamics.Nav.Server.exe", "MZ", block);
  s.m.AddFile(service + "Microsoft.Dynamics.Nav.Management.dll");
  s.m.AddFile(service + "CustomSettings.config", "<add key=\"ServerInstance\" value=\"x\" />\r\n");
  const std::string client = "E:\\RoleTailoredClient\\program files\\Microsoft Dynamics NAV\\140\\RoleTailored Client\\";
  s.m.AddFile(client + "finsql.exe", "MZ", block);
  s.m.AddFile(client + "Microsoft.Dynamics.Nav.Client.exe", "MZ", block);
  s.m.AddFile(client + "ClientUserSettings.config", "<add key=\"Server\" value=\"x\" />\r\n");
  s.m.AddFile("E:\\WebClient\\Microsoft Dynamics NAV\\140\\Web Client\\web.config");
  s.m.AddFile("E:\\SQLDemoDatabase\\CommonAppData\\Microsoft\\Microsoft Dynamics NAV\\140\\Database\\Demo Database BC (14-0).bak");
  s.m.AddFile("E:\\SQLDemoDatabase\\CommonAppData\\Microsoft\\Microsoft Dynamics NAV\\140\\Database\\cronus.flf");
  s.m.AddFile("E:\\installers\\DK\\Server\\setup.msi");
  s.m.AddFile("E:\\setup.exe");
}

// The media above, read through the media folder command.
void WithMedia(Session& s) {
  AddMedia(s);
  s.m.folderAnswers.push_back("E:\\");
  s.Click(kChooseMediaFolder);
  s.artifacts.clear();
}

// The installation ID typed in, then a command of the Install tab.
Entry WithId(const std::string& name, int command, std::function<void(Session&, const std::string&)> dialogs = {}) {
  return {"installation ID: " + name, [command, dialogs](Session& s, const std::string& v) {
            WithMedia(s);
            s.m.SetText(kInstallationId, v);
            s.Click(kInstallationId);
            s.artifacts.clear();
            if (dialogs) dialogs(s, v);
            for (int i = 0; i < 8; ++i) s.m.messageAnswers.push_back(MsgAnswer::Yes);
            // The refresh after the command looks the instance up with the
            // value as well, as it does after a command that may have made one.
            ForgetInstanceLookup(s.app);
            s.Click(command);
          }};
}

// A database the server lists, selected in the Databases tab, then a command.
Entry WithDatabase(const std::string& name, int command) {
  return {"database from the server: " + name,
          [command](Session& s, const std::string& v) {
            s.SelectDatabase(v);
            for (int i = 0; i < 8; ++i) s.m.messageAnswers.push_back(MsgAnswer::Yes);
            s.Click(command);
          },
          false, false, true, CanBeListed};
}

// A product service of that instance name in the Services tab, then a command.
Entry WithService(const std::string& name, int command) {
  return {"service name: " + name, [command](Session& s, const std::string& v) {
            const std::string service = "MicrosoftDynamicsNAVServer$" + v;
            const std::string key = "SYSTEM\\CurrentControlSet\\Services\\" + service;
            const std::string program = "C:\\NAV\\" + v + "\\Service\\Microsoft.Dynamics.Nav.Server.exe";
            s.m.SetRegString(key, "Start", "2");
            s.m.SetRegString(key, "DisplayName", "Microsoft Dynamics NAV Server [" + v + "]");
            s.m.SetRegString(key, "ImagePath", "\"" + program + "\" $" + v, kRegExpandSz);
            s.m.AddFile(program, "MZ", MakeVersionBlock({{"FileVersion", "14.0.29530.0"}}));
            s.m.AddService(service, kServiceRunning);
            s.Click(kRefreshServices);
            for (int row = 0; row < s.m.RowCount(kServiceList); ++row)
              if (s.m.RowCell(kServiceList, row, 0) == service) s.m.SelectRow(kServiceList, row);
            s.Click(kServiceList);
            s.artifacts.clear();
            for (int i = 0; i < 8; ++i) s.m.messageAnswers.push_back(MsgAnswer::Yes);
            ForgetInstanceLookup(s.app);
            s.Click(command);
          },
          false, false, true, CanBeServiceInstance};
}

// A temp folder below a user name with that value (a blank is common), then
// the commands that write scripts, input files and logs there.
Entry WithTemp(const std::string& name, int command) {
  return {"temp folder: " + name,
          [command](Session& s, const std::string& v) {
            const std::string temp = "C:\\Users\\" + v + "\\AppData\\Local\\Temp";
            s.m.AddFolder(temp);
            s.m.SetEnv("temp", temp);
            s.m.SetEnv("tmp", temp);
            WithMedia(s);
            s.m.SetText(kInstallationId, "Target");
            s.Click(kInstallationId);
            s.artifacts.clear();
            for (int i = 0; i < 8; ++i) s.m.messageAnswers.push_back(MsgAnswer::Yes);
            s.Click(command);
          },
          true, true};
}

std::vector<Entry> Entries() {
  return {
      WithTemp("install from DVD", kInstallFromDvd),
      WithTemp("Cronus database", kInstallCronus),
      WithTemp("licence", kInstallLicense),
      {"media folder",
       [](Session& s, const std::string& v) {
         s.m.AddFolder("C:\\Media\\" + v);
         s.m.folderAnswers.push_back("C:\\Media\\" + v);
         s.Click(kChooseMediaFolder);
       }},
      {"ISO image",
       [](Session& s, const std::string& v) {
         s.m.AddFile("C:\\Images\\" + v + ".iso");
         s.m.fileAnswers.push_back({"C:\\Images\\" + v + ".iso"});
         s.Click(kChooseIso);
       },
       true},
      {"SQL login",
       [](Session& s, const std::string& v) {
         UseSqlLogin(s, v);
         s.SelectDatabase("Demo");
         s.Click(kRecoverySimple);
       }},
      {"manual server name",
       [](Session& s, const std::string& v) {
         s.m.promptAnswers.push_back(v);
         s.m.SelectItem(kSqlInstance, s.m.ItemCount(kSqlInstance) - 1);
         s.Click(kSqlInstance);
       },
       false, false, false, NotEmpty},  // a host name holds none of the legal names
      {"backup file",
       [](Session& s, const std::string& v) {
         s.m.AddFile("C:\\Backups\\" + v + ".bak");
         s.m.fileAnswers.push_back({"C:\\Backups\\" + v + ".bak"});
         s.m.SetText(kInstallationId, "Target");
         s.Click(kRestoreDatabase);
       },
       true},
      WithDatabase("recovery", kRecoverySimple),
      WithDatabase("add user", kAddWindowsUser),
      WithDatabase("delete users", kDeleteAllUsers),
      WithDatabase("delete database", kDeleteDatabase),
      WithId("Cronus database", kInstallCronus),
      WithId("restore", kRestoreDatabase,
             [](Session& s, const std::string&) {
               s.m.AddFile("C:\\Backups\\Demo.bak");
               s.m.fileAnswers.push_back({"C:\\Backups\\Demo.bak"});
             }),
      WithId("MiddleTier", kCopyMiddleTier),
      WithId("RoleTailored client", kCopyRtc),
      WithId("web client", kCopyWebClient),
      WithId("licence", kInstallLicense,
             [](Session& s, const std::string&) {
               s.m.AddFile("C:\\Lic\\cronus.flf");
               s.m.fileAnswers.push_back({"C:\\Lic\\cronus.flf"});
             }),
      WithId("extensions", kInstallExtensions,
             [](Session& s, const std::string&) {
               s.m.AddFile("C:\\Apps\\a.app");
               s.m.fileAnswers.push_back({"C:\\Apps\\a.app"});
             }),
      WithId("install from DVD", kInstallFromDvd),
      WithService("start/stop", kStartStopService),
      WithService("deinstall", kDeinstallService),
  };
}

bool Refused(const Session& s) {
  for (const std::string& line : s.m.LogMessages())
    if (ContainsNoCase(line, "refused") || ContainsNoCase(line, "cannot hold")) return true;
  return false;
}

std::string Printable(const std::string& v) {
  std::string p = ReplaceAll(ReplaceAll(v, "\r", "\\r"), "\n", "\\n");
  return p.size() > 40 ? p.substr(0, 40) + "..." : p;
}

// Named by their entry in test names and messages.
void PrintTo(const Entry& entry, std::ostream* os) { *os << entry.name; }

class HostileInput : public ::testing::TestWithParam<Entry> {};

TEST_P(HostileInput, EveryValueStaysInsideItsLiteralOrIsRefused) {
  const Entry& entry = GetParam();
  Session plain({"CRONUS", "Demo", kPlain});
  plain.Start();
  entry.run(plain, kPlain);
  ASSERT_FALSE(Refused(plain)) << "the plain value must pass";
  ASSERT_FALSE(plain.artifacts.empty()) << "the command runs something for a plain value";
  WriteComposed(entry.name, "plain", kPlain, plain.artifacts);

  for (std::size_t index = 0; index < Corpus().size(); ++index) {
    const std::string& value = Corpus()[index];
    if (entry.fileName && !CanBeFileName(value)) continue;
    if (entry.possible && !entry.possible(value)) continue;
    // cmd expands %NAME% even inside quotes and has no escape there: a machine
    // folder (the temp folder) holding one is not carried intact. Known limit.
    if (entry.cmdLine && value.find('%') != std::string::npos) continue;
    SCOPED_TRACE("value <" + Printable(value) + ">");
    Session hostile({"CRONUS", "Demo", value});
    hostile.Start();
    entry.run(hostile, value);
    WriteComposed(entry.name, (index < 10 ? "v0" : "v") + std::to_string(index), value, hostile.artifacts);
    if (Refused(hostile)) {
      EXPECT_FALSE(entry.takesNames && IsLegalName(value)) << "a legal name is refused";
      // The steps that do not take the value may still run, as they do for
      // the plain value; nothing built from the value does.
      std::size_t next = 0;
      for (const Artifact& a : hostile.artifacts) {
        while (next < plain.artifacts.size() &&
               !(plain.artifacts[next].kind == a.kind && plain.artifacts[next].tokens == a.tokens))
          ++next;
        EXPECT_LT(next, plain.artifacts.size()) << "refused, yet it ran a text the plain value did not:\n" << a.text;
        ++next;
        // The window's refresh after every click asks the database the
        // installation ID names for its server instance: a legal database
        // name, asked whatever the command refused.
        const bool refresh = a.text.find("].[dbo].[Server Instance] where upper(") != std::string::npos;
        if (value.size() >= 3 && !IsBlank(value) && !refresh)
          EXPECT_EQ(a.text.find(value), std::string::npos) << "refused, yet it ran a text holding it:\n" << a.text;
      }
      continue;
    }
    // Not refused: the same texts as for the plain value, one for one.
    EXPECT_EQ(hostile.artifacts.size(), plain.artifacts.size()) << "neither refused nor composed what the plain value did";
    for (std::size_t i = 0; i < hostile.artifacts.size() && i < plain.artifacts.size(); ++i) {
      const Artifact& a = hostile.artifacts[i];
      const Artifact& b = plain.artifacts[i];
      EXPECT_TRUE(a.kind == b.kind && a.tokens == b.tokens)
          << "text " << i + 1 << ", " << KindName(a.kind) << ", differs from the plain value's " << KindName(b.kind)
          << ":\n" << a.text << "\n  tokens: " << Describe(a.tokens) << "\n  plain:  " << Describe(b.tokens);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Commands, HostileInput, ::testing::ValuesIn(Entries()),
                         [](const ::testing::TestParamInfo<Entry>& info) {
                           std::string n;
                           for (char c : info.param.name) n += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                           return n;
                         });

TEST(CommandLineQuoting, TrailingBackslashesCannotEscapeTheClosingQuote) {
  EXPECT_EQ(CmdQuotable("C:\\Media\\"), "C:\\Media\\\\");
  EXPECT_EQ(CmdQuotable("a\"b\\c"), "ab\\c") << "inner backslashes stay single";
  EXPECT_TRUE(LexCommandLine("x \"" + CmdQuotable("trail\\") + "\" y", false) == LexCommandLine("x \"t\" y", false));
}

TEST(Lexers, SeeAValueThatLeavesItsLiteral) {
  EXPECT_FALSE(LexSql("select '" + std::string("a'b") + "'") == LexSql("select 'ab'"));
  EXPECT_TRUE(LexSql("select 'a''b', [x]]y]") == LexSql("select 'ab', [xy]"));
  EXPECT_FALSE(LexSql("use [a];drop database x--]") == LexSql("use [a]"));
  EXPECT_FALSE(LexPowerShell("write \"a$(calc)\"") == LexPowerShell("write \"ab\""));
  EXPECT_TRUE(LexPowerShell("write 'a''$(calc)'") == LexPowerShell("write 'ab'"));
  EXPECT_FALSE(LexPowerShell("write 'a\xE2\x80\x99; calc'") == LexPowerShell("write 'ab'"));
  EXPECT_TRUE(LexPowerShell("write 'a\xE2\x80\x99\xE2\x80\x99; calc'") == LexPowerShell("write 'ab'"));
  EXPECT_FALSE(LexPowerShell("write \"a\xE2\x80\x9D; calc\"") == LexPowerShell("write \"ab\""));
  EXPECT_FALSE(LexCommandLine("/c x \"a\" & calc", true) == LexCommandLine("/c x \"a\"", true));
  EXPECT_FALSE(LexCommandLine("/c x \"%PATH%\"", true) == LexCommandLine("/c x \"a\"", true));
  EXPECT_TRUE(LexCommandLine("x \"a & b\"", false) == LexCommandLine("x \"ab\"", false));
  EXPECT_FALSE(LexCommandLine("x \"a b\" c", false) == LexCommandLine("x \"a\"", false));
  EXPECT_TRUE(LexVbs("x = \"a\"\"b\"") == LexVbs("x = \"ab\""));
  EXPECT_FALSE(LexVbs("x = \"a\" : y") == LexVbs("x = \"a\""));
}

// A plan hands a value to the same command as the window: the same refusal,
// or the same texts composed from it.
class PlanConsole : public Console {
 public:
  void Out(const std::string& text) override { out += text; }
  void Err(const std::string& text) override { out += text; }
  bool Interactive() override { return false; }
  std::optional<std::string> ReadSecret(const std::string&) override { return std::nullopt; }
  std::string out;
};

struct PlanEntry {
  std::string name;
  Entry window;
  std::string step;   // the plan's line, "V" standing for the value
  bool media = false; // the step reads the media at E:\ first
};

std::vector<PlanEntry> PlanEntries() {
  return {
      {"recovery", WithDatabase("recovery", kRecoverySimple), "simple-recovery database=V"},
      {"delete users", WithDatabase("delete users", kDeleteAllUsers), "delete-users database=V delete=yes"},
      {"delete database", WithDatabase("delete database", kDeleteDatabase), "delete-database database=V delete=yes"},
      {"Cronus database", WithId("Cronus database", kInstallCronus), "cronus media=E:\\ id=V overwrite=yes", true},
      {"MiddleTier", WithId("MiddleTier", kCopyMiddleTier), "middletier media=E:\\ id=V shorten=yes", true},
  };
}

// The texts for SQL Server, PowerShell, WScript and cmd that a run composed and
// that the plain value's run did not: those made from the value. Left out is
// what only the window does: its refresh after a command looks the database's
// server instance up again, to offer the licence and extension commands.
std::set<std::string> FromTheValue(const std::vector<Artifact>& run, const std::vector<Artifact>& plain) {
  std::set<std::string> left;
  for (const Artifact& a : run)
    // sqlcmd's own command line carries its batch (-Q or an input file): the batch is compared.
    if (a.text.find(".[dbo].[Server Instance] where") == std::string::npos &&
        !(a.kind == Artifact::CmdLine && ContainsNoCase(a.text, "\\SQLCMD.EXE\" ")))
      left.insert(std::string(KindName(a.kind)) + ": " + a.text);
  for (const Artifact& a : plain) left.erase(std::string(KindName(a.kind)) + ": " + a.text);
  return left;
}

bool RefusedIn(const std::string& text) {
  return ContainsNoCase(text, "refused") || ContainsNoCase(text, "cannot hold");
}

std::vector<Artifact> ByWindow(const PlanEntry& entry, const std::string& value, bool* refused = nullptr) {
  Session s({"CRONUS", "Demo", value});
  s.Start();
  entry.window.run(s, value);
  if (refused) *refused = Refused(s);
  return s.artifacts;
}

std::vector<Artifact> ByPlan(const PlanEntry& entry, const std::string& value, std::string* out = nullptr) {
  Session s({"CRONUS", "Demo", value});
  if (entry.media) AddMedia(s);
  s.m.SetEnv("computername", "DEVBOX");
  const std::string quoted = "\"" + ReplaceAll(value, "\"", "\"\"") + "\"";
  s.m.AddFile("C:\\Plans\\plan.txt", ReplaceAll(entry.step, "=V", "=" + quoted) + "\r\n");
  PlanConsole console;
  RunnerMachine machine{s.m, s.m, s.m, s.m, s.m, s.m};
  RunnerMain(machine, console, {"C:\\Plans\\plan.txt"});
  if (out) *out = console.out;
  return s.artifacts;
}

std::string Listed(const std::set<std::string>& texts) {
  std::string list;
  for (const std::string& t : texts) list += "  " + Printable(t) + "\n";
  return list.empty() ? "  (none)\n" : list;
}

void PrintTo(const PlanEntry& entry, std::ostream* os) { *os << entry.name; }

class HostilePlan : public ::testing::TestWithParam<PlanEntry> {};

TEST_P(HostilePlan, APlanRefusesOrComposesWhatTheWindowDoes) {
  const PlanEntry& entry = GetParam();
  const std::vector<Artifact> plainWindow = ByWindow(entry, kPlain);
  const std::vector<Artifact> plainPlan = ByPlan(entry, kPlain);
  ASSERT_FALSE(FromTheValue(ByPlan(entry, "My Media"), plainPlan).empty()) << "the plan's step composes from its value";
  for (const std::string& value : Corpus()) {
    // A plan's value is one line of the plan; an empty one is no value (the
    // plan is refused), where the window's empty field means the default.
    if (value.empty() || value.find_first_of("\r\n") != std::string::npos) continue;
    if (entry.window.possible && !entry.window.possible(value)) continue;
    SCOPED_TRACE("value <" + Printable(value) + ">");
    std::string out;
    bool windowRefused = false;
    const std::set<std::string> window = FromTheValue(ByWindow(entry, value, &windowRefused), plainWindow);
    const std::set<std::string> plan = FromTheValue(ByPlan(entry, value, &out), plainPlan);
    EXPECT_EQ(windowRefused, RefusedIn(out)) << "the plan's output:\n" << out;
    // Refused by both: what each looked up before it refused does not count.
    if (windowRefused && RefusedIn(out)) continue;
    EXPECT_TRUE(window == plan) << "the window composed:\n" << Listed(window) << "the plan composed:\n" << Listed(plan)
                                << "the plan's output:\n" << out;
  }
}

INSTANTIATE_TEST_SUITE_P(Steps, HostilePlan, ::testing::ValuesIn(PlanEntries()),
                         [](const ::testing::TestParamInfo<PlanEntry>& info) {
                           std::string n;
                           for (char c : info.param.name) n += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                           return n;
                         });

}  // namespace
}  // namespace ferrule::testing
