// The bundled flop spot (examples/flop_sampled_spot.json: Qs Jh 2h, 225 and
// 310 combos, half-pot bets and all-in, three raises, turn and river dealt):
// per-iteration time with 24 seeded runout cards a street, thread scaling
// 1 -> 8 with every card dealt (221k nodes; the size guard of start_solve,
// which refuses that solve for its stored results, is not applied here: the
// engine runs without storing), the size guard's own time on the full-runout
// flops, the time to write the two result maps as JSON text, and the exact
// fingerprint of the runout tree, hashed as it is written and, for
// comparison, through one value of the whole input.
#include <benchmark/benchmark.h>
#include <tbb/task_arena.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "solver_bench_support.h"
#include "core/log.h"
#include "domain/fingerprint.h"
#include "domain/tree_builder.h"
#include "json/record.h"
#include "json/text_reader.h"
#include "solver/engine/output.h"
#include "solver/engine/solve_loop.h"
#include "solver/engine/solver_engine.h"
#include "solver/solve_size.h"

namespace {

using namespace veltraxin;
using bench::peak_rss_mib;
using solver::engine::SolverEngine;

solver::SolveConfig bundled_spot() {
  std::ifstream in(std::string(VELTRAXIN_SOURCE_DIR) + "/examples/flop_sampled_spot.json");
  std::stringstream text;
  text << in.rdbuf();
  auto arguments = json::parse(text.str());
  if (!arguments.ok()) throw std::runtime_error(arguments.error().message);
  auto config = json::from_value<solver::SolveConfig>(*arguments->find("config"));
  if (!config.ok()) throw std::runtime_error(config.error().message);
  return std::move(config).value();
}

// The spot as start_solve runs it: its tree rebuilt with the runouts.
std::unique_ptr<SolverEngine> ready_engine(bool full_runouts) {
  solver::SolveConfig config = bundled_spot();
  if (full_runouts) config.max_runout_cards.reset();
  const domain::RunoutOptions options{config.max_runout_cards, config.runout_sampling_seed,
                                      config.solve_turn, config.solve_river};
  config.tree = domain::build_game_tree(config.spot, config.tree.bet_size_rules, options);
  auto engine = solver::engine::new_solver_engine(std::move(config));
  solver::engine::initialize_solver(*engine);
  return engine;
}

SolverEngine& shared_engine(bool full_runouts) {
  static std::unique_ptr<SolverEngine> engines[2];
  auto& engine = engines[full_runouts ? 1 : 0];
  if (!engine) engine = ready_engine(full_runouts);
  return *engine;
}

void report(benchmark::State& state, const SolverEngine& engine) {
  state.counters["nodes"] = static_cast<double>(engine.config.tree.nodes.size());
  state.counters["table_entries"] = static_cast<double>(engine.flat.tables.regrets.size());
  state.counters["peak_MiB"] = peak_rss_mib();
}

void BM_CappedSpotIteration(benchmark::State& state) {
  SolverEngine& engine = shared_engine(/*full_runouts=*/false);
  for (auto _ : state) solver::engine::run_cfr_iteration(engine);
  report(state, engine);
}

void BM_FullRunoutIterationThreads(benchmark::State& state) {
  SolverEngine& engine = shared_engine(/*full_runouts=*/true);
  tbb::task_arena arena(static_cast<int>(state.range(0)));
  for (auto _ : state) arena.execute([&] { solver::engine::run_cfr_iteration(engine); });
  state.counters["threads"] = static_cast<double>(state.range(0));
  report(state, engine);
}

// 0: the capped spot, 1: full runouts, 2: the bigger flop (pot 50, stacks
// 200, 0.5 and 0.6 of the pot, full runouts: 4.25M nodes), 3: the bigger flop
// with 24 runout cards a street.
void BM_SizeGuard(benchmark::State& state) {
  solver::SolveConfig config = bundled_spot();
  if (state.range(0) == 1 || state.range(0) == 2) config.max_runout_cards.reset();
  if (state.range(0) >= 2) {
    config.spot.stack_effective = 200;
    config.tree.bet_size_rules.pot_fractions = {0.5, 0.6};
  }
  bool refused = false;
  for (auto _ : state) {
    refused = !solver::check_solve_size(config, solver::solve_memory_budget()).ok();
  }
  const solver::SolveSizeEstimate size =
      solver::estimate_solve_size(config, solver::solve_tree_shape(config));
  state.counters["nodes"] = static_cast<double>(size.nodes);
  state.counters["engine_MB"] = static_cast<double>(size.engine_bytes) / 1e6;
  state.counters["results_MB"] = static_cast<double>(size.result_bytes()) / 1e6;
  state.counters["refused"] = refused ? 1.0 : 0.0;
}

void BM_WriteResultTexts(benchmark::State& state) {
  SolverEngine& engine = shared_engine(/*full_runouts=*/false);
  size_t bytes = 0;
  for (auto _ : state) {
    const std::string strategy = solver::engine::write_strategy_json(engine);
    const std::string ev = solver::engine::write_ev_json(engine);
    bytes = strategy.size() + ev.size();
  }
  state.counters["text_MB"] = static_cast<double>(bytes) / 1e6;
  report(state, engine);
}

// 0: written straight to the hash; 1: the whole input as one value,
// canonicalized, then written and hashed.
void BM_ExactFingerprint(benchmark::State& state) {
  solver::SolveConfig config = bundled_spot();
  const domain::RunoutOptions options{config.max_runout_cards, config.runout_sampling_seed,
                                      config.solve_turn, config.solve_river};
  config.tree = domain::build_game_tree(config.spot, config.tree.bet_size_rules, options);
  const domain::PlayerRange& oop = config.ranges[domain::kOopRangeSlot];
  const domain::PlayerRange& ip = config.ranges[domain::kIpRangeSlot];
  std::string digest;
  for (auto _ : state) {
    if (state.range(0) == 0) {
      digest = domain::compute_exact_fingerprint(config.spot, config.tree, oop, ip).value();
    } else {
      json::Value ranges = json::Value::object();
      ranges.set("oop", domain::write_player_range_value(oop));
      ranges.set("ip", domain::write_player_range_value(ip));
      json::Value input = json::Value::object();
      input.set("scope", json::Value(domain::kExactFingerprintScope));
      input.set("spot", domain::write_spot_config_value(config.spot));
      input.set("tree", json::to_value(config.tree));
      input.set("ranges", std::move(ranges));
      digest = domain::hash_canonical_json(input);
    }
  }
  benchmark::DoNotOptimize(digest);
  state.counters["nodes"] = static_cast<double>(config.tree.nodes.size());
  state.counters["peak_MiB"] = peak_rss_mib();
}

BENCHMARK(BM_SizeGuard)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CappedSpotIteration)->MinWarmUpTime(1.0)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteResultTexts)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExactFingerprint)
    ->Arg(0)
    ->Arg(1)
    ->Iterations(2)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FullRunoutIterationThreads)
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->Arg(8)
    ->Iterations(5)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return veltraxin::bench::run_quiet_benchmarks(argc, argv);
}
