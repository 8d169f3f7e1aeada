// sqlcmd's default output: result sets in fixed columns, PRINT lines and
// server messages, lines ended with CR LF. The text is UTF-8 here and goes
// out in sqlcmd's output code page; the server's words (message headers, row
// counts, message texts) in the machine's language (profile.h).
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace sim {

struct Column {
  std::string name;
  size_t width;  // the type's display width; the header widens it when longer
  bool numeric;  // numbers stand right-aligned in their column
};

Column SysnameColumn(const std::string& name);  // sysname, nvarchar(128)
Column NVarCharColumn(const std::string& name, size_t length);
Column BitColumn(const std::string& name);
Column IntColumn(const std::string& name);
Column DateTimeColumn(const std::string& name);  // 2019-05-01 10:22:33.123

using Cell = std::optional<std::string>;  // nullopt is NULL

struct ResultSet {
  std::vector<Column> columns;
  std::vector<std::vector<Cell>> rows;
};

class SqlOutput {
 public:
  void Line(const std::string& text);
  // Header, separator, rows, an empty line and "(N rows affected)" (not
  // under NOCOUNT: counted false).
  void Table(const ResultSet& result, bool counted = true);
  // An empty line and the count of rows a statement changed: "(1 row
  // affected)", "(N rows affected)".
  void Affected(size_t count);
  // A server message as sqlcmd shows it: "Msg N, Level L, State S, Server X,
  // Line N", then the text.
  void Message(int number, int level, int state, const std::string& server, int line, const std::string& text);
  // One raised inside a procedure: "..., Server X, Procedure P, Line N".
  void ProcedureMessage(int number, int level, int state, const std::string& server, const std::string& procedure,
                        int line, const std::string& text);
  const std::string& Text() const { return text_; }
  // The code page the output goes out in (sqlcmd -f o:, else the console's).
  void SetCodePage(unsigned codePage) { codePage_ = codePage; }
  // The text so far as the bytes sqlcmd writes.
  std::string Bytes() const;
  // What has come so far goes out at once, as sqlcmd shows a server's
  // progress messages while a statement still runs.
  void Flush();

  // The highest level of the messages raised since the last call of
  // TakeLevel, which starts over at 0 (sqlcmd -b acts on it batch by batch).
  void Raised(int level) { level_ = level > level_ ? level : level_; }
  int TakeLevel() {
    int level = level_;
    level_ = 0;
    return level;
  }

 private:
  void Header(int number, int level, int state, const std::string& server, const std::string& procedure, int line);
  // "(N rows affected)"; one row is "1 row" or, for a result set, "1 rows".
  void CountLine(size_t count, bool singular);

  std::string text_;
  int level_ = 0;
  unsigned codePage_ = 65001;
};

}  // namespace sim
