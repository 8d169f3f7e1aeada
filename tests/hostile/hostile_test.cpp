// Hostile values through every command that splices a value into text for
// another program: each composed text must have the structure it has for a
// plain value (the value stays inside its literal), or the command refuses
// the value with a log line and runs nothing built from it.
#include <gtest/gtest.h>

#include <functional>

#include "common/quote.h"
#include "common/text.h"
#include "hostile/recorder.h"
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
  };
  return values;
}

// A command fed a value the way the user or the machine gives it.
struct Entry {
  std::string name;
  std::function<void(Session&, const std::string&)> run;
};

const std::string kPlain = "Plain";

void UseSqlLogin(Session& s, const std::string& login) {
  s.m.SetChecked(kWindowsAuth, false);
  s.m.SetChecked(kSqlAuth, true);
  s.m.SetText(kSqlLogin, login);
  s.m.SetText(kSqlPassword, "pw");
  s.Click(kSqlAuth);
}

std::vector<Entry> Entries() {
  return {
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
       }},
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
       }},
      {"database from the server: recovery",
       [](Session& s, const std::string& v) {
         s.SelectDatabase(v);
         s.Click(kRecoverySimple);
       }},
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

class HostileInput : public ::testing::TestWithParam<Entry> {};

TEST_P(HostileInput, EveryValueStaysInsideItsLiteralOrIsRefused) {
  const Entry& entry = GetParam();
  Session plain({"CRONUS", "Demo", kPlain});
  plain.Start();
  entry.run(plain, kPlain);
  ASSERT_FALSE(Refused(plain)) << "the plain value must pass";

  for (const std::string& value : Corpus()) {
    SCOPED_TRACE("value <" + Printable(value) + ">");
    Session hostile({"CRONUS", "Demo", value});
    hostile.Start();
    entry.run(hostile, value);
    const bool refused = Refused(hostile);
    for (const Artifact& a : hostile.artifacts) {
      bool same = false;
      for (const Artifact& b : plain.artifacts) same = same || (a.kind == b.kind && a.tokens == b.tokens);
      EXPECT_TRUE(same) << KindName(a.kind) << " changed its structure:\n"
                        << a.text << "\n  tokens: " << Describe(a.tokens);
    }
    // A value that is neither refused nor cancelled runs the same steps.
    if (!refused && !hostile.artifacts.empty())
      EXPECT_EQ(hostile.artifacts.size(), plain.artifacts.size());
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
  EXPECT_FALSE(LexCommandLine("/c x \"a\" & calc", true) == LexCommandLine("/c x \"a\"", true));
  EXPECT_FALSE(LexCommandLine("/c x \"%PATH%\"", true) == LexCommandLine("/c x \"a\"", true));
  EXPECT_TRUE(LexCommandLine("x \"a & b\"", false) == LexCommandLine("x \"ab\"", false));
  EXPECT_FALSE(LexCommandLine("x \"a b\" c", false) == LexCommandLine("x \"a\"", false));
  EXPECT_TRUE(LexVbs("x = \"a\"\"b\"") == LexVbs("x = \"ab\""));
  EXPECT_FALSE(LexVbs("x = \"a\" : y") == LexVbs("x = \"a\""));
}

}  // namespace
}  // namespace ferrule::testing
