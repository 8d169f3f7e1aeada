// C:\ferrule-sim\navapps.txt: what the played product cmdlets keep about
// server instances and databases the SQL Server state does not hold (apps,
// restarts, the licences of databases elsewhere), one fact a line, its
// fields separated by " | ".
#pragma once

#include <string>
#include <vector>

namespace sim {

std::vector<std::vector<std::string>> LoadNavFacts();
void SaveNavFacts(const std::vector<std::vector<std::string>>& facts);

}  // namespace sim
