// The product's own tables in its SQL Server database, as each release has
// them: which tables a database of a databaseversionno holds, with which
// columns, and how sqlcmd shows a column of them.
#pragma once

#include <string>
#include <vector>

#include "sqlout.h"
#include "sqlstate.h"

namespace sim {

// The tables of a product database of that databaseversionno (the
// $ndo$dbproperty table, which holds the number, is not among them).
std::vector<DbTable> ProductTables(long databaseVersion);

// A column of a product table as a result set shows it: its SQL type's
// width, numbers right-aligned.
Column ProductColumn(const std::string& name);

}  // namespace sim
