// sqlcmd's default output: result sets in fixed columns, PRINT lines and
// server messages, written as UTF-8 lines ended with CR LF.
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
  // under SET NOCOUNT ON: counted false).
  void Table(const ResultSet& result, bool counted = true);
  // A server message as sqlcmd shows it: "Msg N, Level L, State S, Server X,
  // Line N", then the text.
  void Message(int number, int level, int state, const std::string& server, int line, const std::string& text);
  const std::string& Text() const { return text_; }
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
  std::string text_;
  int level_ = 0;
};

}  // namespace sim
