#include "sql/batch.h"

#include <string_view>
#include <vector>

#include "common/quote.h"
#include "common/text.h"
#include "shell/layout.h"
#include "shell/log.h"
#include "sysaccess/ansifile.h"
#include "sysaccess/process.h"

namespace ferrule {

std::string SqlServerName(App& app) {
  const std::string selected = app.p.ui.GetText(kSqlInstance);
  if (ContainsNoCase(selected, "<manual>")) return Trim(ReplaceAllNoCase(selected, "<manual>", ""));
  std::string server = app.p.sys.GetEnv("computername");
  if (ToLower(selected) != ToLower(app.sql.defaultInstanceName)) server += "\\" + selected;
  return server;
}

bool IsBatchSafe(App& app, const std::string& what, const std::string& value) {
  // SQL Server names a database with at most 128 characters and rejects a
  // longer identifier as a syntax error.
  if (EqualsNoCase(what, "database name")) {
    std::size_t characters = 0;
    for (unsigned char c : value) characters += (c & 0xC0) != 0x80;
    if (characters > 128) {
      LogLine(app, what + " is longer than 128 characters and is refused: " + value.substr(0, 40) + "...");
      return false;
    }
  }
  // Batches with several statements reach sqlcmd through an ANSI file, where
  // such a character would become "?" and the name another one.
  if (!FitsAnsiCodePage(app.p.sys, value)) {
    LogLine(app, what + " holds characters the ANSI code page cannot hold and is refused: " + value);
    return false;
  }
  if (value.find_first_of("|\r\n") == std::string::npos) return true;
  LogLine(app, what + " holds a line break or \"|\" and is refused: " +
                   ReplaceAll(ReplaceAll(value, "\r", "\\r"), "\n", "\\n"));
  return false;
}

std::string RunSql(App& app, const std::string& batch, bool logIt) {
  if (app.sql.instanceList.empty()) return "";
  System& sys = app.p.sys;
  Ui& ui = app.p.ui;
  // The manual-entry item names no server: a refused or cancelled entry leaves it selected.
  if (ToLower(ui.GetText(kSqlInstance)) == "<select manually>") return "";
  const std::string server = SqlServerName(app);
  const std::string temp = sys.GetEnv("TEMP");
  const std::string inputFile = temp + "\\SQLInput.txt";
  // A statement with a double quote could end the -Q argument and start
  // others: it goes through the input file instead.
  const bool multiLine = batch.find_first_of("|\"") != std::string::npos;
  if (multiLine) {
    std::string text;
    for (const std::string& piece : Split(batch, "|")) text += piece + "\r\n";
    if (!WriteAnsiFile(app, inputFile, text)) return "";
  }
  // -x: sqlcmd would otherwise fill $(name) in a batch from the environment,
  // where the password travels.
  std::string arguments = "-x -I -S " + server;
  arguments += multiLine ? " -i \"" + inputFile + "\"" : " -Q \"" + batch + "\"";
  EnvironmentAdditions extra;
  if (ui.IsChecked(kSqlAuth)) {
    arguments += " -U \"" + CmdQuotable(ui.GetText(kSqlLogin)) + "\"";
    if (Trim(ui.GetText(kSqlPassword)).empty()) {
      LogLine(app, "The SQLpassword is empty. This is not supported. The SQL commands will not be executed");
      return "";
    }
    extra.emplace_back("SQLCMDPASSWORD", ui.GetText(kSqlPassword));
  }
  if (logIt) {
    LogLine(app, "-------------");
    LogLine(app, "SQL Command executing on " + server + ":\r\n" + ReplaceAll(batch, "|", "\r\n"));
    LogLine(app, "Output:");
  }
  std::string output;
  RunCaptured(app, "SQLCMD", arguments, temp, false, extra, [&](const std::string& line) {
    if (logIt) LogLine(app, line);
    output += line + "|";
  });
  return output;
}

namespace {

struct Column {
  std::size_t start, width;
};

// The runs of "-" of sqlcmd's separator line under the headers.
std::vector<Column> ColumnsOf(std::string_view separator, int maxColumns) {
  std::vector<Column> columns;
  std::size_t pos = 0;
  while (pos < separator.size() && static_cast<int>(columns.size()) < maxColumns) {
    const std::size_t start = separator.find('-', pos);
    if (start == std::string_view::npos) break;
    std::size_t end = separator.find_first_not_of('-', start);
    if (end == std::string_view::npos) end = separator.size();
    columns.push_back({start, end - start});
    pos = end;
  }
  return columns;
}

std::string_view TrimSpaces(std::string_view s) {
  const std::size_t b = s.find_first_not_of(' ');
  if (b == std::string_view::npos) return {};
  return s.substr(b, s.find_last_not_of(' ') - b + 1);
}

}  // namespace

std::string ParseSqlTable(const std::string& output, int maxColumns) {
  std::string result;
  std::vector<Column> columns;
  bool haveLayout = false;
  std::string row;
  std::size_t pos = 0;
  while (pos < output.size()) {
    std::size_t bar = output.find('|', pos);
    if (bar == std::string::npos) bar = output.size();
    const std::string_view line(output.data() + pos, bar - pos);
    pos = bar + 1;
    if (!haveLayout) {
      if (line.substr(0, 5) == "-----") {
        columns = ColumnsOf(line, maxColumns);
        haveLayout = true;
      }
      continue;
    }
    row.assign(line);
    row += " -";
    const std::string_view r(row);
    for (const Column& c : columns) {
      const std::string_view slice = c.start < r.size() ? r.substr(c.start, c.width) : std::string_view();
      const std::string_view cell = TrimSpaces(slice);
      if (cell == "-") return result;
      result.append(cell);
      result += '|';
    }
    result += '~';
  }
  return result;
}

}  // namespace ferrule
