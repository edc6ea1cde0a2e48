// Monte-Carlo equity against villain ranges, one core: AcKd against every
// one of the 169 classes (1,225 live combos) preflop, and the same hand
// against three full ranges at once. One benchmark iteration is one whole
// command call.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <vector>

#include "villains/equity_calculator.h"

namespace {

using veltraxin::villains::ClassWeights;

ClassWeights all_classes() {
  const char ranks[] = "AKQJT98765432";
  ClassWeights weights;
  for (int r = 0; r < 13; ++r) {
    for (int c = 0; c < 13; ++c) {
      std::string label{ranks[std::min(r, c)], ranks[std::max(r, c)]};
      if (r < c) label += 's';
      if (r > c) label += 'o';
      weights[label] = 1.0;
    }
  }
  return weights;
}

void BM_HeadsUpAgainstAllClasses(benchmark::State& state) {
  const ClassWeights range = all_classes();
  const std::vector<std::string> hero{"Ac", "Kd"};
  const auto iterations = static_cast<std::uint32_t>(state.range(0));
  for (auto _ : state) {
    auto result = veltraxin::villains::compute_equity_vs_range(hero, {}, range, iterations, 1);
    benchmark::DoNotOptimize(result);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * iterations);
}
BENCHMARK(BM_HeadsUpAgainstAllClasses)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

void BM_MultiwayAgainstThreeFullRanges(benchmark::State& state) {
  const std::vector<ClassWeights> ranges(3, all_classes());
  const std::vector<std::string> hero{"Ac", "Kd"};
  const auto iterations = static_cast<std::uint32_t>(state.range(0));
  for (auto _ : state) {
    auto result = veltraxin::villains::compute_multiway_equity(hero, {}, ranges, iterations, 1);
    benchmark::DoNotOptimize(result);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * iterations);
}
BENCHMARK(BM_MultiwayAgainstThreeFullRanges)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
