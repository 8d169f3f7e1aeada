#include "sql/batch.h"

#include <string_view>
#include <vector>

#include "common/quote.h"
#include "common/text.h"
#include "sql/sqlcmd.h"
#include "sysaccess/encodings.h"
#include "sysaccess/process.h"

namespace ferrule {

Refusal BatchRefusal(const std::string& what, const std::string& value) {
  // SQL Server names a database with at most 128 characters and rejects a
  // longer identifier as a syntax error.
  if (EqualsNoCase(what, "database name")) {
    std::size_t characters = 0;
    for (unsigned char c : value) characters += (c & 0xC0) != 0x80;
    if (characters > 128) return {"is longer than 128 characters", value.substr(0, 40) + "..."};
  }
  return OneLineRefusal(value);
}

bool IsBatchSafe(Host& host, const std::string& what, const std::string& value) {
  const Refusal refusal = BatchRefusal(what, value);
  return !refusal || Refuse(host, what, refusal.why, refusal.shown);
}

int ProcessedPercent(const std::string& line) {
  // "10 percent processed.", "10 Prozent verarbeitet.", "10 pour cent
  // traités.": a number up to 100, then words without a digit to a full stop.
  const std::string text = TrimWhite(line);
  const std::size_t blank = text.find(' ');
  if (blank == std::string::npos || blank == 0 || blank > 3 || text.back() != '.' ||
      text.find_first_of("0123456789", blank) != std::string::npos || text.find(',') != std::string::npos)
    return -1;
  int percent = 0;
  for (std::size_t i = 0; i < blank; ++i) {
    if (text[i] < '0' || text[i] > '9') return -1;
    percent = percent * 10 + (text[i] - '0');
  }
  return percent <= 100 ? percent : -1;
}

std::vector<std::string> RunSql(Host& host, const SqlTarget& target, const std::string& batch, bool logIt) {
  if (target.server.empty()) return {};
  System& sys = host.p.sys;
  const std::string temp = sys.GetEnv("TEMP");
  const std::string inputFile = temp + "\\SQLInput.txt";
  // A statement with a double quote could end the -Q argument and start
  // others: it goes through the input file instead.
  const bool multiLine = batch.find_first_of("|\"") != std::string::npos;
  if (multiLine) {
    std::string text;
    for (const std::string& piece : Split(batch, "|")) text += piece + "\r\n";
    if (!WriteToolFile(host, inputFile, text, kSqlcmdText.writes)) return {};
  }
  // -x: sqlcmd would otherwise fill $(name) in a batch from the environment,
  // where the password travels. -f 65001: sqlcmd reads the input file and
  // writes its output in UTF-8, not in the console's OEM code page, so that a
  // name reaches the server and comes back as it is.
  const FoundTool& sqlcmd = MachineSqlcmd(host);
  if (sqlcmd.path.empty()) return {};
  std::string arguments = "-x -I -f 65001 ";
  const std::string trust = SqlcmdTrustOption(sqlcmd.version, IsLocalServer(target.server, sys.GetEnv("computername"), sys.GetEnv("USERDNSDOMAIN")));
  if (!trust.empty()) arguments += trust + " ";
  arguments += "-S " + target.server;
  arguments += multiLine ? " -i \"" + inputFile + "\"" : " -Q \"" + batch + "\"";
  EnvironmentAdditions extra;
  if (target.sqlAuthentication) {
    arguments += " -U " + CmdArgument(target.login);
    if (Trim(target.password).empty()) {
      LogLine(host, "The SQLpassword is empty. This is not supported. The SQL commands will not be executed");
      return {};
    }
    extra.emplace_back("SQLCMDPASSWORD", target.password);
  }
  if (logIt) {
    LogLine(host, "-------------");
    LogLine(host, "SQL Command executing on " + target.server + ":\r\n" + ReplaceAll(batch, "|", "\r\n"));
    LogLine(host, "Output:");
  }
  std::vector<std::string> output;
  RunCaptured(host, sqlcmd.path, arguments, temp, false, extra, kSqlcmdText.reads, [&](const std::vector<std::string>& lines) {
    if (logIt) LogLines(host, lines);
    for (const std::string& line : lines)
      if (const int percent = ProcessedPercent(line); percent >= 0) host.log.Progress(percent);
    output.insert(output.end(), lines.begin(), lines.end());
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

SqlTable ParseSqlTable(const std::vector<std::string>& output, int maxColumns) {
  SqlTable table;
  std::vector<Column> columns;
  bool haveLayout = false;
  std::string row;
  for (const std::string& line : output) {
    if (!haveLayout) {
      if (line.compare(0, 5, "-----") == 0) {
        columns = ColumnsOf(line, maxColumns);
        haveLayout = true;
      }
      continue;
    }
    // The blank line after the rows ends the result set: its first cell reads "-".
    row.assign(line);
    row += " -";
    const std::string_view r(row);
    SqlRow cells;
    for (const Column& c : columns) {
      const std::string_view slice = c.start < r.size() ? r.substr(c.start, c.width) : std::string_view();
      const std::string_view cell = TrimSpaces(slice);
      if (cell == "-") {
        if (!cells.empty()) table.push_back(std::move(cells));
        return table;
      }
      cells.emplace_back(cell);
    }
    table.push_back(std::move(cells));
  }
  return table;
}

std::vector<SqlTable> ParseSqlTables(const std::vector<std::string>& output, int maxColumns) {
  // A result set begins with its header line above a separator of "-" runs;
  // the parser of one reads from there to the blank line that ends it.
  std::vector<SqlTable> tables;
  for (std::size_t i = 1; i < output.size(); ++i)
    if (output[i].compare(0, 5, "-----") == 0 && !output[i - 1].empty())
      tables.push_back(ParseSqlTable(std::vector<std::string>(output.begin() + static_cast<long>(i), output.end()),
                                     maxColumns));
  return tables;
}

std::string TableText(const SqlTable& table) {
  std::string text;
  for (const SqlRow& row : table) {
    for (const std::string& cell : row) text += cell + "|";
    text += "~";
  }
  return text;
}

std::string FirstCell(const SqlTable& table) {
  return table.empty() || table.front().empty() ? "" : table.front().front();
}

std::vector<std::string> SqlColumn(const SqlTable& table, std::size_t column) {
  std::vector<std::string> cells;
  for (const SqlRow& row : table) cells.push_back(column < row.size() ? row[column] : "");
  return cells;
}

}  // namespace ferrule
