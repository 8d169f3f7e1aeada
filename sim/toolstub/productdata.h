// The product's content a simulated file carries: a backup, a data file or
// a .navdata export. Besides their own lines, such files hold
//
//   version N                          the databaseversionno of the database
//   licence LICENSEE | SERIAL | EXPIRES   the licence the database holds
//   row TABLE | COLUMN=VALUE | ...     a row of one of its product tables
//
// and a database restored, attached or imported from the file holds the
// product's tables of that version with those rows and that licence.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "sqlstate.h"

namespace sim {

struct ProductContent {
  std::string version;  // empty: no product database
  std::optional<Licence> licence;
  std::vector<std::vector<std::string>> rows;  // table, then COLUMN=VALUE cells
};

ProductContent ReadProductContent(const std::string& text);

// The lines above for the database as it is now, each ended with CR LF.
std::string ProductContentLines(const Database& db);

// The product's tables of the content's version, its rows (of the tables
// that version has) and its licence; a database without a version gets none.
void GiveProductContent(Database& db, const ProductContent& content);

}  // namespace sim
