// sqlcmd-shaped output for tests: header, separator, rows, empty line, count.
#pragma once

#include <string>
#include <vector>

namespace ferrule::testing {

struct SqlColumn {
  std::string name;
  std::size_t width;
};

inline std::string SqlTableOutput(const std::vector<SqlColumn>& columns,
                                  const std::vector<std::vector<std::string>>& rows) {
  auto pad = [](std::string s, std::size_t w) {
    if (s.size() < w) s.append(w - s.size(), ' ');
    return s;
  };
  std::string header, separator;
  for (std::size_t i = 0; i < columns.size(); ++i) {
    if (i) {
      header += " ";
      separator += " ";
    }
    header += pad(columns[i].name, columns[i].width);
    separator += std::string(columns[i].width, '-');
  }
  std::string out = header + "\r\n" + separator + "\r\n";
  for (const auto& row : rows) {
    std::string line;
    for (std::size_t i = 0; i < columns.size(); ++i) line += (i ? " " : "") + pad(i < row.size() ? row[i] : "", columns[i].width);
    out += line + "\r\n";
  }
  out += "\r\n(" + std::to_string(rows.size()) + " rows affected)\r\n";
  return out;
}

}  // namespace ferrule::testing
