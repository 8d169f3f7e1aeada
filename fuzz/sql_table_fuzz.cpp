// ParseSqlTable, twice an input.
//
// On any output: never more cells a row than columns asked for; every row
// but a last one cut short has one cell a column, each trimmed of blanks and
// never the lone "-" that ends the table.
//
// On a result set composed from the input the way sqlcmd prints one (lines
// before it, the column names, the "-" runs as wide as the columns, one
// blank between columns, cells padded to their column's width, left or
// right, then an empty line and the row count): the rows are exactly the
// cells, row by row, of the first columns asked for. A cell that is "-"
// alone is left out of the composition: the program reads it as the end.
//
// Input: one byte for the maximum number of columns (0 to 8), then the
// output list (lines each followed by "|"). The composed result set reads
// the same bytes as choices.
#include <algorithm>

#include "common/text.h"
#include "fuzz_input.h"
#include "sql/batch.h"

namespace {

// The columns the output's layout line shows (its runs of "-"), at most
// maxColumns; 0 without a layout line.
std::size_t LayoutColumns(const std::string& output, int maxColumns) {
  for (const std::string& line : ferrule::Split(output, "|")) {
    if (!ferrule::StartsWith(line, "-----")) continue;
    std::size_t runs = 0;
    for (std::size_t i = 0; i < line.size(); ++i)
      if (line[i] == '-' && (i == 0 || line[i - 1] != '-')) ++runs;
    return std::min<std::size_t>(runs, static_cast<std::size_t>(maxColumns));
  }
  return 0;
}

void CheckAnyOutput(const std::string& output, int maxColumns) {
  const ferrule::SqlTable rows = ferrule::ParseSqlTable(ferrule::Split(output, "|"), maxColumns);
  const std::size_t columns = LayoutColumns(output, maxColumns);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const ferrule::SqlRow& row = rows[i];
    if (i + 1 < rows.size()) FUZZ_CHECK(row.size() == columns);
    else FUZZ_CHECK(row.size() <= columns && (columns == 0 || !row.empty()));
    for (const std::string& cell : row) {
      FUZZ_CHECK(cell != "-");
      FUZZ_CHECK(cell == ferrule::Trim(cell));
    }
  }
}

std::string Padded(const std::string& text, std::size_t width, bool right) {
  const std::string blanks(width - text.size(), ' ');
  return right ? blanks + text : text + blanks;
}

constexpr std::string_view kCellCharacters =
    "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 -_.,:;'\"()[]{}<>/\\@#$%&*+=!?";

void CheckComposedOutput(ferrule::fuzz::Choices& in) {
  const int maxColumns = 1 + static_cast<int>(in.Below(8));
  std::string output;
  static const char* const kMessages[] = {"Changed database context to 'master'.",
                                          "Changed language setting to us_english."};
  for (std::size_t n = in.Below(3); n > 0; --n) output += std::string(kMessages[in.Below(2)]) + "|";

  std::vector<std::size_t> widths(1 + in.Below(4));
  std::string names, dashes;
  for (std::size_t c = 0; c < widths.size(); ++c) {
    // The program reads the layout from a line that begins with five "-".
    widths[c] = (c == 0 ? 5 : 1) + in.Below(16);
    const std::string name = in.Text(widths[c], "abcdefghijklmnopqrstuvwxyz_");
    names += (c ? " " : "") + Padded(name, widths[c], false);
    dashes += (c ? " " : "") + std::string(widths[c], '-');
  }
  output += names + "|" + dashes + "|";

  ferrule::SqlTable expected;
  const std::size_t rows = in.Below(5);
  for (std::size_t r = 0; r < rows; ++r) {
    std::string line;
    ferrule::SqlRow cells;
    for (std::size_t c = 0; c < widths.size(); ++c) {
      std::string cell = ferrule::Trim(in.Text(widths[c], kCellCharacters));
      if (cell == "-") cell = "+";
      line += (c ? " " : "") + Padded(cell, widths[c], in.Byte() % 2);
      if (static_cast<int>(c) < maxColumns) cells.push_back(cell);
    }
    output += line + "|";
    expected.push_back(cells);
  }
  output += "|(" + std::to_string(rows) + " rows affected)|";

  FUZZ_CHECK(ferrule::ParseSqlTable(ferrule::Split(output, "|"), maxColumns) == expected);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  CheckAnyOutput(std::string(reinterpret_cast<const char*>(data + 1), size - 1), data[0] % 9);
  ferrule::fuzz::Choices choices(data, size);
  CheckComposedOutput(choices);
  return 0;
}
