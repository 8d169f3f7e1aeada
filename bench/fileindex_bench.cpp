// Looking a name up in the media index must cost about one scan of the index
// text: the index of a large DVD is searched by every later command.
#include <benchmark/benchmark.h>

#include <cstring>

#include "fake/app_fixture.h"
#include "sysaccess/fileindex.h"

namespace {

// An index as a DVD of 50,000 files gives it.
const std::string& Index() {
  static const std::string index = [] {
    std::string text;
    for (int folder = 0; folder < 500; ++folder)
      for (int file = 0; file < 100; ++file)
        text += "E:\\installers\\DK\\Folder" + std::to_string(folder) + "\\SubFolder\\File" + std::to_string(file) +
                ".dll|";
    text += "E:\\ServiceTier\\program files\\Microsoft Dynamics NAV\\230\\Service\\Microsoft.Dynamics.Nav.Server.exe|";
    return text;
  }();
  return index;
}

// The floor: one case-blind pass over every byte of the same text.
void BM_ScanIndexOnce(benchmark::State& state) {
  const std::string& index = Index();
  for (auto _ : state) {
    std::size_t hits = 0;
    for (char c : index) hits += ((c | 0x20) == 'q');
    benchmark::DoNotOptimize(hits);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * index.size()));
}
BENCHMARK(BM_ScanIndexOnce)->Unit(benchmark::kMicrosecond);

// For reference: the library's case-sensitive search, which may skip bytes.
void BM_CaseSensitiveFind(benchmark::State& state) {
  const std::string& index = Index();
  for (auto _ : state) benchmark::DoNotOptimize(index.find("Microsoft.Dynamics.Nav.Server.exe"));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * index.size()));
}
BENCHMARK(BM_CaseSensitiveFind)->Unit(benchmark::kMicrosecond);

void BM_FindInIndexLastEntry(benchmark::State& state) {
  ferrule::testing::FakeMachine m;
  ferrule::Platform platform = m.platform();
  ferrule::App app(platform, m);
  const std::string& index = Index();
  for (auto _ : state)
    benchmark::DoNotOptimize(ferrule::FindInIndex(app, index, "Microsoft.Dynamics.Nav.Server.exe", "|", false));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * index.size()));
}
BENCHMARK(BM_FindInIndexLastEntry)->Unit(benchmark::kMicrosecond);

}  // namespace
