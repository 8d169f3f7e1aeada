#include "common/quote.h"

#include "common/text.h"

namespace ferrule {

std::string SqlBracketed(std::string_view name) { return ReplaceAll(name, "]", "]]"); }

std::string SingleQuoted(std::string_view value) { return ReplaceAll(value, "'", "''"); }

std::string CmdQuotable(std::string_view value) { return ReplaceAll(value, "\"", ""); }

std::string VbsQuoted(std::string_view value) { return ReplaceAll(value, "\"", "\"\""); }

}  // namespace ferrule
