#include "common/text.h"
#include "report/report.h"
#include "sysaccess/fileindex.h"

namespace ferrule {

ReportSection<ReportedClient> ReadInstalledClients(Host& host) {
  ReportSection<ReportedClient> section;
  // The product's setup registers in the view of its own bitness: a 32-bit
  // client in the 32-bit view, the 64-bit parts in the native one.
  for (const bool view64 : {true, false}) {
    for (const std::string& item : Split(ListInstalledProducts(host, "Dynamics", "", view64), "|")) {
      const std::size_t comma = item.rfind(',');
      if (item.empty() || comma == std::string::npos) continue;
      section.items.push_back({item.substr(0, comma), item.substr(comma + 1), view64 ? "64-bit" : "32-bit"});
    }
  }
  if (section.items.empty()) section.note = "no client of the product is registered as installed";
  return section;
}

}  // namespace ferrule
