// How long a solve waits for its tree: one street with the default rule, and
// the same flop with turn (and river) runouts as start_solve rebuilds it.
#include <benchmark/benchmark.h>

#include "domain/card.h"
#include "domain/tree_builder.h"

namespace {

using namespace veltraxin::domain;

SpotConfig flop_spot() {
  SpotConfig spot;
  spot.pot_initial = 100;
  spot.stack_effective = 1000;
  spot.first_to_act = PlayerSide::OOP;
  spot.board = Board{{*parse_card("Ah"), *parse_card("Kd"), *parse_card("7c")}, Street::Flop};
  return spot;
}

void BM_FlopTreeDefaultRule(benchmark::State& state) {
  const SpotConfig spot = flop_spot();
  for (auto _ : state) {
    GameTree tree = build_game_tree(spot, default_bet_size_rule());
    benchmark::DoNotOptimize(tree);
    state.counters["nodes"] = static_cast<double>(tree.nodes.size());
  }
}
BENCHMARK(BM_FlopTreeDefaultRule)->Unit(benchmark::kMillisecond);

void BM_TurnRunoutsTwoSizes(benchmark::State& state) {
  const SpotConfig spot = flop_spot();
  const BetSizeRule rule{{0.5, 1.0}, true, 2, std::nullopt};
  const RunoutOptions runouts{std::nullopt, std::nullopt, /*solve_turn=*/true,
                              /*solve_river=*/state.range(0) != 0};
  for (auto _ : state) {
    GameTree tree = build_game_tree(spot, rule, runouts);
    benchmark::DoNotOptimize(tree);
    state.counters["nodes"] = static_cast<double>(tree.nodes.size());
  }
}
BENCHMARK(BM_TurnRunoutsTwoSizes)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
