#include "sysaccess/refusals.h"

#include "common/quote.h"

namespace ferrule {

bool CmdSafe(Host& host, const std::string& what, const std::string& value) {
  return FitsCmdQuotes(value) || Refuse(host, what, "holds a double quote or a line break", value);
}

bool PsQuotedSafe(Host& host, const std::string& what, const std::string& value) {
  return FitsPsDoubleQuotes(value) ||
         Refuse(host, what, "holds a double quote, \"$\", \"`\" or a line break", value);
}

bool PsBareSafe(Host& host, const std::string& what, const std::string& value) {
  return IsPsBareWord(value) ||
         Refuse(host, what, "is empty or holds a character a PowerShell argument cannot take", value);
}

}  // namespace ferrule
