// CFR iterations and whole solves on fixed spots: a river, a turn with a few
// river cards, a flop with a few turn cards; about 300 combos per range.
// Reports iterations/second, the tree's size and the process's peak memory,
// and for the solve benchmarks the time and iterations to reach a target
// exploitability.
#include <benchmark/benchmark.h>
#include <tbb/task_arena.h>

#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "solver_bench_support.h"
#include "core/log.h"
#include "domain/card.h"
#include "domain/combo.h"
#include "domain/runout.h"
#include "domain/tree_builder.h"
#include "solver/engine/exploitability.h"
#include "solver/engine/solver_engine.h"

namespace {

using namespace veltraxin;
using bench::peak_rss_mib;
using solver::engine::SolverEngine;

// Needs count no larger than the number of live pairs: 47 live cards after a river give 47*46/2 =
// 1081 pairs.
domain::PlayerRange random_range(std::mt19937_64& rng, uint64_t dead, size_t count) {
  std::vector<std::string> keys;
  for (int a = 0; a < 52; ++a) {
    for (int b = a + 1; b < 52; ++b) {
      // Skips any pair with a card in the dead mask, so no combo holds a board card.
      if (((uint64_t{1} << a) | (uint64_t{1} << b)) & dead) continue;
      keys.push_back(domain::format_card_pair_label(
          domain::make_combo(domain::card_from_index(a), domain::card_from_index(b))));
    }
  }
  std::shuffle(keys.begin(), keys.end(), rng);
  // Weights are uniform in [0.2, 1.0), drawn in the shuffled key order.
  std::uniform_real_distribution<double> weight(0.2, 1.0);
  domain::PlayerRange range;
  for (size_t i = 0; i < count; ++i) range.combos[keys[i]] = weight(rng);
  return range;
}

// Each value indexes the boards table and doubles as the benchmark argument, so the order must
// match both.
enum class Spot { River, TurnWithRiverCards, FlopWithTurnCards };

const char* spot_name(Spot spot) {
  switch (spot) {
    case Spot::River:
      return "river";
    case Spot::TurnWithRiverCards:
      return "turn+6 river cards";
    case Spot::FlopWithTurnCards:
      return "flop+6 turn cards";
  }
  // Reached only for a value outside the enum.
  return "";
}

solver::SolveConfig make_spot(Spot spot) {
  // River, turn and flop boards in enum order; each is a prefix of the next longer one.
  static const std::vector<std::vector<std::string>> boards = {
      {"Ks", "Th", "7d", "4c", "2s"}, {"Ks", "Th", "7d", "4c"}, {"Ks", "Th", "7d"}};
  const auto& board_text = boards[static_cast<int>(spot)];
  solver::SolveConfig config;
  config.spot.pot_initial = 100;
  config.spot.stack_effective = 400;
  config.spot.first_to_act = domain::PlayerSide::OOP;
  uint64_t dead = 0;
  for (const auto& text : board_text) {
    const auto card = *domain::parse_card(text);
    config.spot.board.cards.push_back(card);
    dead |= domain::card_bit(card);
  }
  config.spot.board.street = board_text.size() == 5   ? domain::Street::River
                             : board_text.size() == 4 ? domain::Street::Turn
                                                      : domain::Street::Flop;
  // A fixed seed gives the same ranges on every run. IP's range is drawn after OOP's from the same
  // stream, so the two differ.
  std::mt19937_64 rng(2026);
  config.ranges[domain::kOopRangeSlot] = random_range(rng, dead, 300);
  config.ranges[domain::kIpRangeSlot] = random_range(rng, dead, 280);
  const domain::BetSizeRule rule{{0.33, 0.75}, /*allow_all_in=*/true, /*max_raises=*/2, {}};
  domain::RunoutOptions runouts;
  // The runout cap is set for every spot, but only the flop spot also solves the turn.
  runouts.max_runout_cards = 6;
  if (spot == Spot::FlopWithTurnCards) {
    runouts.solve_turn = true;
    config.solve_turn = true;
    config.max_runout_cards = 6;
  }
  config.tree = domain::build_game_tree(config.spot, rule, runouts);
  // The turn tree gets its river cards attached after it is built.
  if (spot == Spot::TurnWithRiverCards) {
    // River cards hang under the turn's showdowns.
    domain::attach_runout_streets(config.tree, config.spot, config.spot.board.cards,
                                  domain::Street::River, rule, runouts);
  }
  // The configuration's default update rule, with linear weighting.
  config.cfr_variant = solver::CfrVariant::LinearCFR;
  config.linear_weighting = true;
  return config;
}

std::unique_ptr<SolverEngine> ready_engine(Spot spot) {
  auto engine = solver::engine::new_solver_engine(make_spot(spot));
  solver::engine::initialize_solver(*engine);
  return engine;
}

void report_tree(benchmark::State& state, const SolverEngine& engine) {
  state.counters["nodes"] = static_cast<double>(engine.node_count());
  state.counters["terminals"] = static_cast<double>(engine.flat.terminals.size());
  state.counters["peak_MiB"] = peak_rss_mib();
  state.SetLabel(spot_name(static_cast<Spot>(state.range(0))));
}

void BM_CfrIteration(benchmark::State& state) {
  auto engine = ready_engine(static_cast<Spot>(state.range(0)));
  // The engine carries its state across rounds, so each timed iteration starts from everything the
  // earlier ones accumulated.
  for (auto _ : state) solver::engine::run_cfr_iteration(*engine);
  state.counters["iter/s"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  report_tree(state, *engine);
}

void BM_CfrIterationOneThread(benchmark::State& state) {
  auto engine = ready_engine(static_cast<Spot>(state.range(0)));
  // A one-thread arena confines the iteration's parallel work to a single thread, for comparison
  // with BM_CfrIteration.
  tbb::task_arena one(1);
  for (auto _ : state) one.execute([&] { solver::engine::run_cfr_iteration(*engine); });
  state.counters["iter/s"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  report_tree(state, *engine);
}

void BM_Exploitability(benchmark::State& state) {
  auto engine = ready_engine(static_cast<Spot>(state.range(0)));
  // Twenty untimed iterations first, so exploitability is measured on a strategy that has moved
  // from its start.
  for (int i = 0; i < 20; ++i) solver::engine::run_cfr_iteration(*engine);
  for (auto _ : state) benchmark::DoNotOptimize(solver::engine::compute_exploitability(*engine));
  report_tree(state, *engine);
}

// Iterates until the exploitability (measured every 10 iterations) is below
// the target, in thousandths of a chip per hand (1000 is one percent of the
// 100-chip pot), or until kSolveIterationCap iterations.
constexpr uint64_t kSolveIterationCap = 1500;

void BM_SolveToTarget(benchmark::State& state) {
  const double target = static_cast<double>(state.range(1));
  uint64_t iterations = 0;
  double reached = 0.0;
  std::unique_ptr<SolverEngine> engine;
  for (auto _ : state) {
    // A fresh engine each round, so the iteration count starts at zero.
    engine = ready_engine(static_cast<Spot>(state.range(0)));
    // The sentinel remains if no measurement ever returns a figure.
    reached = 1e300;
    while (engine->iteration() < kSolveIterationCap) {
      solver::engine::run_cfr_iteration(*engine);
      // Measures only on multiples of 10. A target first met at iteration 230 stops the loop
      // there.
      if (engine->iteration() % 10 != 0) continue;
      if (const auto figure = solver::engine::compute_exploitability(*engine)) {
        reached = *figure;
        if (reached < target) break;
      }
    }
    // Either the iteration where the target was met, or the cap of 1500.
    iterations = engine->iteration();
  }
  state.counters["iterations"] = static_cast<double>(iterations);
  state.counters["exploitability"] = reached;
  report_tree(state, *engine);
}

// The three spots as benchmark arguments, in enum order.
const auto kSpots = {static_cast<int64_t>(Spot::River),
                     static_cast<int64_t>(Spot::TurnWithRiverCards),
                     static_cast<int64_t>(Spot::FlopWithTurnCards)};

// Real time, because the iteration's work runs on several threads.
BENCHMARK(BM_CfrIteration)->ArgsProduct({kSpots})->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CfrIterationOneThread)
    ->ArgsProduct({kSpots})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Exploitability)->ArgsProduct({kSpots})->UseRealTime()->Unit(benchmark::kMillisecond);
// One round per spot, with target 1000.
BENCHMARK(BM_SolveToTarget)
    ->ArgsProduct({kSpots, {1000}})
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return veltraxin::bench::run_quiet_benchmarks(argc, argv);
}
