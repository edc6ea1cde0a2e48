/*
 * Runs a solve to its end and keeps a caller's SolveState current throughout. run_solve_loop logs
 * the algorithm, initialises a fresh engine and iterates until max_iterations. Each iteration
 * first checks cancel, then waits while paused. At each multiple of kMetricEvery it measures
 * convergence, which can stop the run early. After a normal stop it replaces the current
 * strategies with their averages, records the pruning counts, grades the state and samples equity
 * realization. The convergence metric is the exploitability when it can be computed, else a regret
 * proxy.
 */
#include "solver/engine/solve_loop.h"

#include <chrono>
#include <cmath>
#include <thread>

#include "core/log.h"
#include "solver/engine/equity_realization.h"
#include "solver/engine/exploitability.h"

namespace veltraxin::solver::engine {
namespace {

constexpr const char* kLoopTarget = "veltraxin_lib::solver::engine::iteration";

using Clock = std::chrono::steady_clock;

bool cancel_set(const SolverEngine& engine) {
  // Either the engine's own flag or an optional external flag cancels; relaxed loads suffice
  // because only the flag itself is read.
  return engine.cancel_requested.load(std::memory_order_relaxed) ||
         (engine.external_cancel && engine.external_cancel->load(std::memory_order_relaxed));
}

// Truncates to whole milliseconds, so an iteration shorter than 1 ms adds 0 to the running sum.
uint64_t whole_ms(Clock::duration d) {
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(d).count());
}

void announce(const SolverEngine& engine, SolveState& state) {
  const SolveConfig& config = engine.config;
  state.algorithm = config.cfr_variant;
  if (config.cfr_variant == CfrVariant::DCFR) {
    const DcfrExponents e = dcfr_exponents(config);
    state.dcfr_alpha = e.alpha;
    state.dcfr_gamma = e.gamma;
    const std::string_view profile =
        config.dcfr_profile ? dcfr_profile_name(*config.dcfr_profile) : "custom";
    VX_INFO(kLoopTarget,
            "Solve starting: algorithm=DCFR α={} γ={} profile={}, max_iter={}, threshold={}",
            e.alpha, e.gamma, profile, config.max_iterations, config.convergence_threshold);
  } else {
    VX_INFO(kLoopTarget, "Solve starting: algorithm={}, max_iter={}, threshold={}",
            cfr_variant_name(config.cfr_variant), config.max_iterations,
            config.convergence_threshold);
  }
}

// Measures at a multiple of 50; returns true when the run has converged.
bool measure(const SolverEngine& engine, SolveState& state, uint64_t iteration_ms) {
  const double metric = compute_convergence_metric(engine);
  const double mass = sum_average_strategy(engine);
  // The figure counts as true exploitability only once the average strategy mass reaches 10; below
  // that it is labelled a proxy and cannot end the run.
  const bool true_figure = mass >= kTrueExploitabilityMass;
  state.exploitability = metric;
  state.is_true_exploitability = true_figure;
  const std::string_view true_label =
      engine.icm_context ? kIcmExploitabilityLabel : kExploitabilityLabel;
  state.exploitability_label = std::string(true_figure ? true_label : kProxyLabel);
  VX_DEBUG(kLoopTarget,
           "Iteration {}/{} | Exploitability: {:.4f} bb/hand | Total regret: {:.4f} | {} ms",
           state.iteration, engine.config.max_iterations, metric, total_absolute_regret(engine),
           iteration_ms);
  // Convergence needs the metric strictly below the threshold.
  if (true_figure && engine.config.convergence_threshold > metric) {
    VX_INFO(kLoopTarget, "Converged at iteration {} (exploitability: {:.4f})", state.iteration,
            metric);
    return true;
  }
  return false;
}

}  // namespace

double total_absolute_regret(const SolverEngine& engine) {
  double total = 0.0;
  for (float r : engine.flat.tables.regrets) total += std::fabs(static_cast<double>(r));
  return total;
}

double compute_convergence_metric(const SolverEngine& engine) {
  // Falls back to the proxy when compute_exploitability returns nothing.
  if (const auto exploitability = compute_exploitability(engine)) return *exploitability;
  const double nodes = static_cast<double>(engine.node_count());
  const double pot = static_cast<double>(engine.config.spot.pot_initial);
  if (nodes == 0.0 || pot == 0.0) return 0.0;
  // Example: total regret 600 over 30 nodes with an initial pot of 20 gives 1.0.
  return total_absolute_regret(engine) / (nodes * pot);
}

void finalize_solve_tables(SolverEngine& engine) {
  EngineTables& t = engine.flat;
  for (uint64_t n = 0; n < t.node_count(); ++n) {
    if (t.node_kinds[n] == kKindChance) continue;
    const uint64_t actions = t.tables.action_counts[n];
    const uint64_t rows = t.tables.combo_counts[n];
    if (actions == 0 || rows == 0) continue;
    const uint64_t base = t.tables.node_offsets[n];
    for (uint64_t r = 0; r < rows; ++r) {
      const float* sums = t.tables.strategy_sums.data() + base + r * actions;
      float* current = t.tables.current_strategy.data() + base + r * actions;
      double total = -0.0;
      for (uint64_t a = 0; a < actions; ++a) total += static_cast<double>(sums[a]);
      // A zero or NaN total skips the row, so it keeps the last strategy played.
      if (!(total > 0.0)) continue;
      for (uint64_t a = 0; a < actions; ++a) {
        // Example: sums 3 and 1 give 0.75 and 0.25.
        current[a] = static_cast<float>(static_cast<double>(sums[a]) / total);
      }
    }
  }
  // Marks current_strategy as holding the average; the strategy map and JSON read this table.
  t.strategy_is_average = true;
}

SolveState run_solve_loop(SolverEngine& engine, SolveState& state) {
  const Clock::time_point start = Clock::now();
  // A resumed call adds its own wall time to the elapsed time of earlier calls.
  const uint64_t elapsed_before = state.elapsed_ms;
  const auto set_final_elapsed = [&] {
    state.elapsed_ms = elapsed_before + whole_ms(Clock::now() - start);
  };
  announce(engine, state);
  // Initialises only a fresh engine, so a resumed run keeps its tables.
  if (engine.iteration() == 0 && !engine.initialized) initialize_solver(engine);

  const SolveConfig& config = engine.config;
  state.tree_size = static_cast<uint32_t>(engine.node_count());
  state.solve_turn = config.solve_turn;
  state.solve_river = config.solve_river;
  state.runout_seed = config.runout_sampling_seed;
  state.runout_sampling_mode = runout_sampling_mode_for(config);

  while (engine.iteration() < config.max_iterations) {
    if (cancel_set(engine)) {
      state.cancelled = true;
      set_final_elapsed();
      return clone_solve_state(state);
    }
    // Pausing polls every 100 ms, and cancel is still honoured while paused.
    while (engine.paused.load(std::memory_order_relaxed)) {
      if (cancel_set(engine)) {
        state.cancelled = true;
        return clone_solve_state(state);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    const Clock::time_point before = Clock::now();
    run_cfr_iteration(engine);
    const uint64_t iteration_ms = whole_ms(Clock::now() - before);
    state.iteration = engine.iteration();
    // This running sum is later replaced by set_final_elapsed, which also counts the measuring and
    // finalising time.
    state.elapsed_ms += iteration_ms;
    // Measures only on multiples of 50; convergence leaves the loop at once.
    if (state.iteration % kMetricEvery == 0 && measure(engine, state, iteration_ms)) {
      state.converged = true;
      break;
    }
    if (state.iteration % 10 == 0) {
      VX_DEBUG(kLoopTarget, "Iteration {}/{}", state.iteration, config.max_iterations);
    }
  }

  // Reached on the iteration limit and on convergence but not on cancel, so a cancelled run
  // returns without averaging its strategies.
  finalize_solve_tables(engine);
  set_final_elapsed();
  if (config.pruning_enabled) {
    // Without pruning enabled these fields keep whatever the state already held.
    state.pruning_was_active = engine.flat.pruned_actions_count != 0;
    state.pruned_actions_count = engine.flat.pruned_actions_count;
    state.reactivated_actions_count = engine.flat.reactivated_actions_count;
  }
  state.extended_quality = grade_solve_state(state);
  // Sampled last, after the tables have been finalised.
  state.equity_realization = sample_equity_realization(engine);
  return clone_solve_state(state);
}

}  // namespace veltraxin::solver::engine
