// Running SQL batches through sqlcmd and reading their output.
#pragma once

#include <string>
#include <vector>

#include "sysaccess/host.h"

namespace ferrule {

// Where and as whom a batch runs.
struct SqlTarget {
  std::string server;  // sqlcmd's -S; "" when no server is selected
  bool sqlAuthentication = false;
  std::string login;
  std::string password;  // reaches sqlcmd in its environment only
};

// Runs a batch text ("|" stands for a line break, as the log and sqlcmd's
// input file show it) and returns sqlcmd's output lines; none when nothing ran.
std::vector<std::string> RunSql(Host& host, const SqlTarget& target, const std::string& batch, bool logIt);

// The share a "N percent processed." line of a backup or restore with STATS
// reports; -1 for any other line.
int ProcessedPercent(const std::string& line);

using SqlRow = std::vector<std::string>;
using SqlTable = std::vector<SqlRow>;

// The rows of the first result set of an output, at most maxColumns cells each.
SqlTable ParseSqlTable(const std::vector<std::string>& output, int maxColumns);

// The rows of every result set of an output (a batch of several selects,
// or several batches of one call), one table each.
std::vector<SqlTable> ParseSqlTables(const std::vector<std::string>& output, int maxColumns);

// A table as the log shows it: every cell followed by "|", every row by "~".
std::string TableText(const SqlTable& table);

// The first cell of the first row; "" when there is none.
std::string FirstCell(const SqlTable& table);

// The cells of one column of a table.
std::vector<std::string> SqlColumn(const SqlTable& table, std::size_t column);

// A value spliced into a batch text must not break it into other lines:
// "|", CR and LF are refused with a log line naming what was refused.
bool IsBatchSafe(Host& host, const std::string& what, const std::string& value);
// The same check, without a log line.
Refusal BatchRefusal(const std::string& what, const std::string& value);

}  // namespace ferrule
