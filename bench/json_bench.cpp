// A solve result's strategy map through the JSON core: written as text, read back
// from text, built as a tree. Large maps must stay linear-ish (no quadratic paths).

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "json/record.h"

namespace {

using veltraxin::json::from_text;
using veltraxin::json::to_text;
using veltraxin::json::to_value;
using StrategyMap = std::unordered_map<std::string, std::vector<double>>;

// Builds `entries` distinct keys of the form "node<i>:AhKd", so the map holds exactly `entries`
// entries. The first probability grows by 1e-6 per entry so that it differs between entries: entry
// 3 gets 0.250003, entry 99999 gets about 0.35.
StrategyMap make_strategy(int entries) {
  StrategyMap map;
  for (int i = 0; i < entries; ++i) {
    map["node" + std::to_string(i) + ":AhKd"] = {0.25 + i * 1e-6, 0.5, 0.125, 0.125};
  }
  return map;
}

void BM_WriteStrategyMap(benchmark::State& state) {
  auto map = make_strategy(static_cast<int>(state.range(0)));
  // Writes the entries in whatever order the unordered map iterates them.
  for (auto _ : state) benchmark::DoNotOptimize(to_text(map));
}
BENCHMARK(BM_WriteStrategyMap)->Arg(1000)->Arg(100000);

void BM_WriteSortedStrategyMap(benchmark::State& state) {
  auto unordered = make_strategy(static_cast<int>(state.range(0)));
  // The entries are copied into a sorted map before the timed loop, so only the write of sorted
  // keys is measured.
  std::map<std::string, std::vector<double>> map(unordered.begin(), unordered.end());
  for (auto _ : state) benchmark::DoNotOptimize(to_text(map));
}
BENCHMARK(BM_WriteSortedStrategyMap)->Arg(1000)->Arg(100000);

void BM_ReadStrategyMap(benchmark::State& state) {
  // The text is written once, outside the loop, so each timed read parses exactly what to_text
  // emits.
  auto text = to_text(make_strategy(static_cast<int>(state.range(0))));
  for (auto _ : state) benchmark::DoNotOptimize(from_text<StrategyMap>(text));
  // Throughput is the iterations times the text's length in bytes.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ReadStrategyMap)->Arg(1000)->Arg(100000);

void BM_BuildStrategyValue(benchmark::State& state) {
  auto map = make_strategy(static_cast<int>(state.range(0)));
  // Builds the value tree without producing any text.
  for (auto _ : state) benchmark::DoNotOptimize(to_value(map));
}
BENCHMARK(BM_BuildStrategyValue)->Arg(1000)->Arg(100000);

}  // namespace

BENCHMARK_MAIN();
