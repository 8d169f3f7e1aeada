#include "sql/databasename.h"

#include "common/quote.h"
#include "sql/batch.h"

namespace ferrule {

std::optional<DatabaseName> DatabaseName::Checked(Host& host, const std::string& name) {
  if (!IsBatchSafe(host, "database name", name)) return std::nullopt;
  return DatabaseName(name);
}

std::string DatabaseName::identifier() const { return SqlIdentifier(text_); }

std::string DatabaseName::literal() const { return SqlUnicodeLiteral(text_); }

}  // namespace ferrule
