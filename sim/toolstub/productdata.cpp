#include "productdata.h"

#include "text.h"

namespace sim {

namespace {

std::vector<std::string> Fields(const std::string& rest) {
  std::vector<std::string> fields;
  for (const std::string& f : Split(rest, "|")) fields.push_back(Trim(f));
  return fields;
}

}  // namespace

ProductContent ReadProductContent(const std::string& text) {
  ProductContent content;
  for (std::string line : Split(text, "\n")) {
    line = Trim(line.substr(0, line.find('\r')));
    const size_t blank = line.find(' ');
    const std::string keyword = Lower(line.substr(0, blank));
    const std::string rest = blank == std::string::npos ? "" : Trim(line.substr(blank + 1));
    if (keyword == "version") {
      content.version = rest;
    } else if (keyword == "licence") {
      std::vector<std::string> f = Fields(rest);
      if (f.size() == 3) content.licence = Licence{f[0], f[1], f[2]};
    } else if (keyword == "row") {
      std::vector<std::string> f = Fields(rest);
      if (!f.empty() && !f[0].empty()) content.rows.push_back(f);
    }
  }
  return content;
}

std::string ProductContentLines(const Database& db) {
  std::string text;
  if (!db.version.empty()) text += "version " + db.version + "\r\n";
  if (db.licence) text += "licence " + db.licence->licensee + " | " + db.licence->serial + " | " + db.licence->expires + "\r\n";
  for (const auto& row : db.rows) {
    std::string line;
    for (const std::string& cell : row) line += (line.empty() ? "" : " | ") + cell;
    text += "row " + line + "\r\n";
  }
  return text;
}

void GiveProductContent(Database& db, const ProductContent& content) {
  db.TakeProductTables(content.version);
  db.rows.clear();
  db.licence.reset();
  if (content.version.empty()) return;
  db.licence = content.licence;
  for (const auto& row : content.rows)
    if (const DbTable* table = db.FindTable(row[0])) {
      std::vector<std::string> kept{table->name};
      kept.insert(kept.end(), row.begin() + 1, row.end());
      db.rows.push_back(kept);
    }
}

}  // namespace sim
