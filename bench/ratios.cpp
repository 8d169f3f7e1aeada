// The portable speed targets as ratios measured in one run, for scripts/bench:
// each prints "ratio <name> <value> <limit>"; the exit status is 1 when any
// ratio is above its limit.
//
//   find_in_index    FindInIndex of the last entry of a DVD-sized index
//                    against one case-blind scan of the index text (limit 2)
//   parse_sql_table  ParseSqlTable of 100,000 rows against 10,000 (limit 12;
//                    10 is linear)
#include <algorithm>
#include <ctime>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "common/text.h"
#include "fake/fake_machine.h"
#include "fake/sqlcmd_output.h"
#include "shell/app.h"
#include "sql/batch.h"
#include "sysaccess/fileindex.h"

namespace {

volatile std::size_t sink;

// Processor time, not wall time: on a shared machine a short case often runs
// within one time slice while a long one is cut up among other programs,
// which would pass for a cost that grows faster than the work.
double Ms(const std::function<void()>& once) {
  const std::clock_t start = std::clock();
  once();
  return 1000.0 * static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC;
}

// Medians of two cases timed in turns, so that both see the same machine.
std::pair<double, double> MedianPair(int runs, const std::function<void()>& a, const std::function<void()>& b) {
  a();
  b();
  std::vector<double> ta, tb;
  for (int i = 0; i < runs; ++i) {
    ta.push_back(Ms(a));
    tb.push_back(Ms(b));
  }
  std::sort(ta.begin(), ta.end());
  std::sort(tb.begin(), tb.end());
  return {ta[ta.size() / 2], tb[tb.size() / 2]};
}

bool Report(const char* name, double value, double limit) {
  std::printf("ratio %s %.2f %g\n", name, value, limit);
  std::fflush(stdout);
  return value <= limit;
}

// An index as a DVD of 50,000 files gives it, the server program last.
std::string DvdIndex() {
  std::string text;
  for (int folder = 0; folder < 500; ++folder)
    for (int file = 0; file < 100; ++file)
      text += "E:\\installers\\DK\\Folder" + std::to_string(folder) + "\\SubFolder\\File" + std::to_string(file) +
              ".dll|";
  return text + "E:\\ServiceTier\\program files\\Microsoft Dynamics NAV\\230\\Service\\Microsoft.Dynamics.Nav.Server.exe|";
}

bool FindInIndexRatio() {
  ferrule::testing::FakeMachine machine;
  ferrule::Platform platform = machine.platform();
  ferrule::App app(platform, machine);
  const std::string index = DvdIndex();
  const auto [find, scan] = MedianPair(
      101, [&] { sink = ferrule::FindInIndex(app, index, "microsoft.dynamics.nav.server.exe", "|", false).size(); },
      [&] {
        // One pass over every byte, folding case as the search must.
        std::size_t hits = 0;
        for (char c : index) hits += (c | 0x20) == 'q';
        sink = hits;
      });
  std::printf("FindInIndex of the last of %zu bytes %.3f ms, one scan %.3f ms\n", index.size(), find, scan);
  return Report("find_in_index", find / scan, 2);
}

std::vector<std::string> SqlOutput(int rows) {
  std::vector<std::vector<std::string>> data;
  data.reserve(rows);
  for (int i = 0; i < rows; ++i) data.push_back({"Database_" + std::to_string(i), "ONLINE", std::to_string(i)});
  return ferrule::Split(
      ferrule::testing::SqlTableOutput({{"name", 128}, {"state_desc", 60}, {"database_id", 11}}, data), "\r\n");
}

bool ParseSqlTableRatio() {
  const std::vector<std::string> small = SqlOutput(10000), large = SqlOutput(100000);
  const auto [big, little] = MedianPair(
      7, [&] { sink = ferrule::ParseSqlTable(large, 3).size(); }, [&] { sink = ferrule::ParseSqlTable(small, 3).size(); });
  std::printf("ParseSqlTable 100,000 rows %.1f ms, 10,000 rows %.1f ms\n", big, little);
  return Report("parse_sql_table", big / little, 12);
}

}  // namespace

int main() {
  bool ok = FindInIndexRatio();
  ok = ParseSqlTableRatio() && ok;
  return ok ? 0 : 1;
}
