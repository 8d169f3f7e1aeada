// Parsing sqlcmd output must stay linear in the number of rows.
#include <benchmark/benchmark.h>

#include "common/text.h"
#include "fake/sqlcmd_output.h"
#include "sql/batch.h"

namespace {

std::vector<std::string> Output(int rows) {
  std::vector<std::vector<std::string>> data;
  data.reserve(rows);
  for (int i = 0; i < rows; ++i) data.push_back({"Database_" + std::to_string(i), "ONLINE", std::to_string(i)});
  return ferrule::Split(
      ferrule::testing::SqlTableOutput({{"name", 128}, {"state_desc", 60}, {"database_id", 11}}, data), "\r\n");
}

void BM_ParseSqlTable(benchmark::State& state) {
  const std::vector<std::string> output = Output(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(ferrule::ParseSqlTable(output, 3));
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_ParseSqlTable)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

}  // namespace
