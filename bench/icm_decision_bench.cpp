// Times the simulated ICM decisions at a final table: a satellite call (three
// qualification simulations of 50,000 draws-until-seat) and a knockout call
// (two future-bounty simulations of 1,000 runs), asked fresh each time and
// asked again, when the caches answer.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "icm/pko.h"
#include "icm/satellite.h"

namespace {

using namespace veltraxin::icm;

const std::vector<std::uint64_t> kFinalTable = {4200, 900, 3100, 2500, 600, 1800, 5000, 1200, 700};

SatelliteInput satellite_question() {
  SatelliteInput input;
  input.icm_input.stacks = kFinalTable;
  input.seats_paid = 3;
  input.seat_value = 100.0;
  input.hero_index = 5;
  input.villain_index = 0;
  input.pot_before_action = 450;
  input.hero_stack_at_risk = 1800;
  input.hero_equity_vs_villain_range = 0.55;
  return input;
}

PkoDecisionInput knockout_question() {
  PkoDecisionInput input;
  input.icm_input = {kFinalTable, {0.4, 0.25, 0.15, 0.1, 0.06, 0.04}};
  input.bounty_info = {{20, 5, 12, 10, 5, 8, 30, 6, 5}, 0.5};
  input.hero_index = 5;
  input.villain_index = 1;
  input.pot_before_action = 450;
  input.hero_stack_at_risk = 900;
  input.hero_equity_vs_villain_range = 0.55;
  return input;
}

// A table one chip different each time: no simulation is found in the cache.
void BM_SatelliteDecisionFresh(benchmark::State& state) {
  SatelliteInput input = satellite_question();
  for (auto _ : state) {
    ++input.icm_input.stacks[8];
    benchmark::DoNotOptimize(analyze_satellite_decision(input).ok());
  }
}
BENCHMARK(BM_SatelliteDecisionFresh)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SatelliteDecisionCached(benchmark::State& state) {
  const SatelliteInput input = satellite_question();
  benchmark::DoNotOptimize(analyze_satellite_decision(input).ok());
  for (auto _ : state) benchmark::DoNotOptimize(analyze_satellite_decision(input).ok());
}
BENCHMARK(BM_SatelliteDecisionCached)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_KnockoutDecisionFresh(benchmark::State& state) {
  PkoDecisionInput input = knockout_question();
  for (auto _ : state) {
    ++input.icm_input.stacks[8];
    benchmark::DoNotOptimize(analyze_pko_decision(input).ok());
  }
}
BENCHMARK(BM_KnockoutDecisionFresh)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_KnockoutDecisionCached(benchmark::State& state) {
  const PkoDecisionInput input = knockout_question();
  benchmark::DoNotOptimize(analyze_pko_decision(input).ok());
  for (auto _ : state) benchmark::DoNotOptimize(analyze_pko_decision(input).ok());
}
BENCHMARK(BM_KnockoutDecisionCached)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
