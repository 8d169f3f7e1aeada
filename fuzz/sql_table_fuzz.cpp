// ParseSqlTable on any sqlcmd output: the records match a plain reading of
// the column layout, and they are cells followed by "|", rows ended by "~".
//
// Input: one byte for the maximum number of columns (0 to 8), then the
// output list (lines each followed by "|").
#include <algorithm>

#include "common/text.h"
#include "fuzz_input.h"
#include "sql/batch.h"

namespace {

struct Column {
  std::size_t start, width;
};

// The table read the long way: every line split off, the layout from the
// first line that begins with five "-", each cell cut, trimmed and judged.
std::string Reference(const std::string& output, int maxColumns, std::size_t* columnCount) {
  std::vector<std::string> lines = ferrule::Split(output, "|");
  if (!lines.empty() && lines.back().empty()) lines.pop_back();
  std::vector<Column> columns;
  bool haveLayout = false;
  std::string result;
  for (const std::string& line : lines) {
    if (!haveLayout) {
      if (line.rfind("-----", 0) != 0) continue;
      for (std::size_t i = 0; i < line.size() && static_cast<int>(columns.size()) < maxColumns;) {
        if (line[i] != '-') {
          ++i;
          continue;
        }
        std::size_t j = i;
        while (j < line.size() && line[j] == '-') ++j;
        columns.push_back({i, j - i});
        i = j;
      }
      haveLayout = true;
      *columnCount = columns.size();
      continue;
    }
    const std::string row = line + " -";
    for (const Column& c : columns) {
      const std::string cell = c.start < row.size() ? ferrule::Trim(row.substr(c.start, c.width)) : "";
      if (cell == "-") return result;
      result += cell + "|";
    }
    result += "~";
  }
  return result;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const int maxColumns = data[0] % 9;
  const std::string output(reinterpret_cast<const char*>(data + 1), size - 1);
  const std::string records = ferrule::ParseSqlTable(output, maxColumns);

  std::size_t columns = 0;
  FUZZ_CHECK(records == Reference(output, maxColumns, &columns));
  FUZZ_CHECK(static_cast<int>(columns) <= maxColumns);
  // Without "~" in the data the records are whole rows of one cell per
  // column, each trimmed of blanks and never the lone "-" that ends the
  // table; a "-" in a later column ends it within a row, after the cells
  // before it.
  if (output.find('~') == std::string::npos) {
    const std::vector<std::string> rows = ferrule::Split(records, "~");
    for (std::size_t i = 0; i < rows.size(); ++i) {
      const std::string& row = rows[i];
      const auto cells = static_cast<std::size_t>(std::count(row.begin(), row.end(), '|'));
      if (i + 1 < rows.size()) FUZZ_CHECK(cells == columns);
      else FUZZ_CHECK(cells < columns || (columns == 0 && row.empty()));
      FUZZ_CHECK(row.empty() || row.back() == '|');
      for (const std::string& cell : ferrule::ListItems(row)) {
        FUZZ_CHECK(cell != "-");
        FUZZ_CHECK(cell == ferrule::Trim(cell));
      }
    }
  }
  return 0;
}
