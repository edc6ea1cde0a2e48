// Times one ICM evaluation: the exact method at its largest table, which the
// solver's ICM utilities run twice per distinct swing, and the sampled method
// on a final table and on a large field.
#include <benchmark/benchmark.h>

#include <vector>

#include "icm/exact_icm.h"
#include "icm/icm_input.h"
#include "icm/monte_carlo_icm.h"

namespace {

using veltraxin::icm::icm_equities_exact_into;
using veltraxin::icm::icm_equities_monte_carlo_into;

std::vector<std::uint64_t> field_of(std::size_t players) {
  std::vector<std::uint64_t> stacks(players);
  for (std::size_t i = 0; i < players; ++i) stacks[i] = 2'000 + (i * 7'919) % 40'000;
  return stacks;
}

std::vector<double> top_heavy_payouts(std::size_t places) {
  std::vector<double> payouts(places);
  double prize = 1.0;
  for (double& payout : payouts) payout = prize *= 0.7;
  return payouts;
}

void BM_ExactNinePlayers(benchmark::State& state) {
  const auto stacks = field_of(9);
  const auto payouts = top_heavy_payouts(9);
  std::vector<double> equities(stacks.size());
  for (auto _ : state) {
    benchmark::DoNotOptimize(icm_equities_exact_into(stacks, payouts, equities).ok());
  }
}
BENCHMARK(BM_ExactNinePlayers);

void BM_MonteCarlo(benchmark::State& state) {
  const auto stacks = field_of(static_cast<std::size_t>(state.range(0)));
  const auto payouts = top_heavy_payouts(static_cast<std::size_t>(state.range(1)));
  std::vector<double> equities(stacks.size());
  for (auto _ : state) {
    benchmark::DoNotOptimize(icm_equities_monte_carlo_into(
                                 stacks, payouts, veltraxin::icm::kMonteCarloSamples, {}, equities)
                                 .ok());
  }
}
BENCHMARK(BM_MonteCarlo)
    ->Args({10, 3})
    ->Args({10, 10})
    ->Args({100, 15})
    ->Args({1000, 150})
    ->Args({1000, 1000})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
