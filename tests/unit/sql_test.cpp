#include <gtest/gtest.h>

#include "fake/app_fixture.h"
#include "fake/sqlcmd_output.h"
#include "shell/layout.h"
#include "common/text.h"
#include "shell/sqlselection.h"
#include "sql/batch.h"
#include "sql/catalogue.h"

namespace ferrule::testing {
namespace {

class RunSqlTest : public AppTest {
 protected:
  void SetUp() override {
    Start();
    app.sql.instances = {"MSSQLSERVER"};
    app.sql.defaultInstanceName = "MSSQLSERVER";
    m.controls.at(kSqlInstance).items = {"MSSQLSERVER", "<select manually>"};
    m.controls.at(kSqlInstance).selected = 0;
    m.logLines.clear();
    m.calls.clear();
    m.onProcess = [this](const ProcessCall&) { return ProcessBehaviour{true, reply}; };
  }
  std::string reply = SqlTableOutput({{"", 128}}, {{"MSSQLSERVER"}});

  // RunSql on the form's selection; the output lines each followed by "|".
  std::string Sql(const std::string& batch, bool logIt) {
    std::string out;
    for (const std::string& line : RunSql(app, SqlTargetOf(app), batch, logIt)) out += line + "|";
    return out;
  }
};

TEST_F(RunSqlTest, ASingleStatementGoesOnTheCommandLineAndIsLogged) {
  const std::string out = Sql("select @@ServiceName", true);
  ASSERT_EQ(m.calls.size(), 1u);
  EXPECT_EQ(m.calls[0].commandLine, "\"" + std::string(kFakeSqlcmd) + "\" -x -I -f 65001 -C -S DEVBOX -Q \"select @@ServiceName\"");
  EXPECT_EQ(m.calls[0].workingFolder, "C:\\Users\\user1\\Temp");
  EXPECT_FALSE(m.HasFile("C:\\Users\\user1\\Temp\\SQLInput.txt"));
  const auto log = m.LogMessages();
  ASSERT_GE(log.size(), 4u);
  EXPECT_EQ(log[0], "-------------");
  EXPECT_EQ(log[1], "SQL Command executing on DEVBOX:\r\nselect @@ServiceName");
  EXPECT_EQ(log[2], "Output:");
  EXPECT_EQ(log.size(), 3u + 5u) << "header, separator, value, empty line, row count";
  EXPECT_TRUE(EndsWith(out, "MSSQLSERVER" + std::string(117, ' ') + "||(1 rows affected)|")) << out;
}

TEST_F(RunSqlTest, AMultiLineBatchIsWrittenToTheInputFileInUtf8ThatSqlcmdIsToldToRead) {
  // Without -f sqlcmd would read the file in the console's OEM code page,
  // where the ANSI byte of u umlaut is a superscript three.
  Sql("use [master]|go|select 'M\xC3\xBCller \xE2\x82\xAC'|go", false);
  EXPECT_EQ(m.FileText("C:\\Users\\user1\\Temp\\SQLInput.txt"),
            "use [master]\r\ngo\r\nselect 'M\xC3\xBCller \xE2\x82\xAC'\r\ngo\r\n");
  EXPECT_EQ(m.calls[0].commandLine, "\"" + std::string(kFakeSqlcmd) + "\" -x -I -f 65001 -C -S DEVBOX -i \"C:\\Users\\user1\\Temp\\SQLInput.txt\"");
  EXPECT_TRUE(m.logLines.empty());
}

TEST_F(RunSqlTest, ANameTheAnsiCodePageLacksReachesSqlcmdAndComesBackUnchanged) {
  // L with stroke is not in Windows-1252, nor in the OEM code pages of a
  // Western machine: in UTF-8 both ways it stays itself.
  m.onProcess = [](const ProcessCall&) {
    return ProcessBehaviour{true, SqlTableOutput({{"name", 10}}, {{"\xC5\x81\xC3\xB3" "d\xC5\xBA"}})};
  };
  const std::string out = Sql("use [\xC5\x81\xC3\xB3" "d\xC5\xBA]|go|select db_name() as name|go", false);
  ASSERT_EQ(m.calls.size(), 1u) << "sqlcmd runs";
  EXPECT_EQ(m.FileText("C:\\Users\\user1\\Temp\\SQLInput.txt"),
            "use [\xC5\x81\xC3\xB3" "d\xC5\xBA]\r\ngo\r\nselect db_name() as name\r\ngo\r\n");
  EXPECT_NE(out.find("|\xC5\x81\xC3\xB3" "d\xC5\xBA"), std::string::npos) << out;
}

TEST_F(RunSqlTest, SqlAuthenticationHandsThePasswordOverInTheChildEnvironmentOnly) {
  m.SetChecked(kSqlAuth, true);
  m.controls.at(kSqlLogin).text = "sa ";
  m.controls.at(kSqlPassword).text = " S3cr3t!pw ";
  Sql("select 1|go", true);
  ASSERT_EQ(m.calls.size(), 1u);
  EXPECT_EQ(m.calls[0].commandLine, "\"" + std::string(kFakeSqlcmd) + "\" -x -I -f 65001 -C -S DEVBOX -i \"C:\\Users\\user1\\Temp\\SQLInput.txt\" -U \"sa \"");
  EXPECT_EQ(m.calls[0].extra, (EnvironmentAdditions{{"SQLCMDPASSWORD", " S3cr3t!pw "}}));
  EXPECT_EQ(m.logText.find("S3cr3t"), std::string::npos);
  EXPECT_EQ(m.FileText("C:\\Users\\user1\\Temp\\SQLInput.txt").find("S3cr3t"), std::string::npos);
}

TEST_F(RunSqlTest, NothingRunsWithoutPasswordOrWithoutServer) {
  m.SetChecked(kSqlAuth, true);
  m.controls.at(kSqlPassword).text = "   ";
  EXPECT_EQ(Sql("select 1", true), "");
  EXPECT_EQ(m.LogMessages(), (std::vector<std::string>{
                                 "The SQLpassword is empty. This is not supported. The SQL commands will not be executed"}));
  app.sql.instances.clear();
  m.logLines.clear();
  EXPECT_EQ(Sql("select 1", true), "");
  EXPECT_TRUE(m.calls.empty());
  EXPECT_TRUE(m.logLines.empty());
}

TEST_F(RunSqlTest, ServerNameCases) {
  struct Case {
    std::vector<std::string> items;
    std::string defaultInstance;
    std::string server;
  } cases[] = {
      {{"MSSQLSERVER"}, "MSSQLSERVER", "DEVBOX"},
      {{"SQLEXPRESS"}, "MSSQLSERVER", "DEVBOX\\SQLEXPRESS"},
      {{"mssqlserver"}, "MSSQLSERVER", "DEVBOX"},
      {{"MSSQLSERVER"}, "", "DEVBOX\\MSSQLSERVER"},
      {{"myserver\\inst1 <manual>"}, "MSSQLSERVER", "myserver\\inst1"},
      {{"otherhost <MANUAL>"}, "", "otherhost"},
  };
  for (const Case& c : cases) {
    m.controls.at(kSqlInstance).items = c.items;
    m.controls.at(kSqlInstance).selected = 0;
    app.sql.defaultInstanceName = c.defaultInstance;
    EXPECT_EQ(SqlServerName(app), c.server) << c.items[0];
  }
}

TEST_F(RunSqlTest, NamesThatWouldBreakABatchAreRefused) {
  EXPECT_TRUE(IsBatchSafe(app, "Database name", "CRONUS ]['\";--$(SQLCMDPASSWORD)"));
  for (const char* bad : {"a|b", "a\r\ngo\r\ndrop database x", "x\n"}) {
    EXPECT_FALSE(IsBatchSafe(app, "Database name", bad)) << bad;
  }
  EXPECT_EQ(m.LogMessages()[0], "Database name holds a line break or \"|\" and is refused: a|b");
  EXPECT_TRUE(m.calls.empty());
}

// The table as the log shows it, read from output lines joined by "|".
std::string Table(const std::string& output, int maxColumns) {
  return TableText(ParseSqlTable(Split(output, "|"), maxColumns));
}

TEST(ParseSqlTable, Cases) {
  const std::string names =
      ReplaceAll(SqlTableOutput({{"name", 128}}, {{"master"}, {"tempdb"}, {"CRONUS"}}), "\r\n", "|");
  EXPECT_EQ(Table(names, 3), "master|~tempdb|~CRONUS|~");

  const std::string wide(128, 'w');
  const std::string two = ReplaceAll(
      SqlTableOutput({{"Name", 10}, {"Value", 128}}, {{"a", "b"}, {"long", wide}}), "\r\n", "|");
  EXPECT_EQ(Table(two, 5), "a|b|~long|" + wide + "|~");
  EXPECT_EQ(Table(two, 1), "a|~long|~") << "maximum columns";

  const std::string dashRow = ReplaceAll(SqlTableOutput({{"Name", 10}}, {{"x"}, {"-"}, {"y"}}), "\r\n", "|");
  EXPECT_EQ(Table(dashRow, 1), "x|~") << "a lone - ends the table";

  EXPECT_EQ(Table("Msg 208, Level 16, State 1, Server X, Line 1|Invalid object name 'x'.|", 3), "");
  EXPECT_EQ(Table("id  |----|1   ||(1 rows affected)|", 1), "") << "first column narrower than five";
  EXPECT_EQ(Table("Changed database context to 'master'.|" + names, 3), "master|~tempdb|~CRONUS|~");
  EXPECT_EQ(Table("", 3), "");
}

// Whether the server answered, and with which errors, read from what does not
// depend on the server's language or on NOCOUNT.
TEST(SqlAnswered, AResultSetInAnyLanguageAndWithoutItsCount) {
  const std::string table = "name      |----------|M\xC3\xBCller   |";
  const std::pair<std::string, bool> cases[] = {
      {table + "|(1 rows affected)|", true},
      {table + "|(1 Zeile betroffen)|", true},
      {table + "|", true},  // NOCOUNT: no count
      {"name      |----------||(0 rows affected)|", true},
      {"Msg 208, Level 16, State 1, Server X, Line 1|Invalid object name 'x'.|", false},
      {"Meldung 208, Ebene 16, Status 1, Server X, Zeile 1|Ung\xC3\xBCltiger Objektname 'x'.|", false},
      {"Sqlcmd: Fehler: Microsoft ODBC Driver 17 for SQL Server : Login timeout expired.|", false},
      {"(1 rows affected)|", false},
      {"", false},
  };
  for (const auto& [output, answered] : cases) EXPECT_EQ(SqlAnswered(Split(output, "|")), answered) << output;
}

TEST(SqlErrorNumbers, TheNumberOfEveryMessageInAnyLanguage) {
  const std::pair<std::string, std::vector<int>> cases[] = {
      {"Msg 208, Level 16, State 1, Server X, Line 1|Invalid object name 'x'.|", {208}},
      {"Meldung 208, Ebene 16, Status 1, Server X, Zeile 1|Ung\xC3\xBCltiger Objektname 'x'.|", {208}},
      {"Msg 208, Niveau 16, \xC3\x89tat 1, Serveur X, Ligne 1|Nom d'objet 'x' non valide.|", {208}},
      {"Msg 911, Level 16, State 1, Server X, Line 1|a|Msg 3701, Level 11, State 5, Server X, Line 2|b|", {911, 3701}},
      {"Msg 208 was the one|Changed database context to 'master'.|", {}},
      {"name|----|1, 2, 3|", {}},
  };
  for (const auto& [output, numbers] : cases) EXPECT_EQ(SqlErrorNumbers(Split(output, "|")), numbers) << output;
}

}  // namespace
}  // namespace ferrule::testing
