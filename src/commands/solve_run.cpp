/*
 * Runs one solve to its end on the calling thread. prepare_solve builds the engine, attaches any
 * ICM terminal context and initializes it, or records why it could not. RunJob then runs CFR
 * iterations while watching the cancel and pause flags, measures the convergence metric every
 * kMetricEvery iterations and extracts the strategy and EV texts. After each iteration and each
 * measurement it copies the state into the shared status and emits a progress event. Any failure
 * in the engine run lands in the state's error, and the state is graded either way.
 */
#include "commands/solve_run.h"

#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <exception>
#include <thread>
#include <vector>

#include "core/log.h"
#include "core/parallel_workers.h"
#include "json/writer.h"
#include "solver/engine/equity_realization.h"
#include "solver/engine/output.h"
#include "solver/engine/solve_loop.h"
#include "solver/engine/solver_engine.h"

namespace veltraxin::commands {
namespace {

namespace engine = solver::engine;
using Clock = std::chrono::steady_clock;

constexpr const char* kLogTarget = "veltraxin_lib::commands::solve";
constexpr const char* kEngineLogTarget = "veltraxin_lib::solver::engine";
// Fallback text given to failure_text for a caught failure, used both when preparing the engine
// and when running it.
constexpr std::string_view kUnknownEngineFailure = "unknown failure in the solve engine";

// Below this average-strategy mass the metric is the regret proxy, not a
// true exploitability, and cannot end the run as converged.
constexpr double kTrueExploitabilityMass = 10.0;

// Truncates rather than rounds: 20.9 ms becomes 20.
std::uint64_t whole_ms(Clock::duration d) {
  return static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(d).count());
}

// A zero total gives 0.0 instead of dividing by zero; 250 of 1000 gives 25.0.
double percent_of(std::uint64_t part, std::uint64_t total) {
  return total == 0 ? 0.0 : static_cast<double>(part) * 100.0 / static_cast<double>(total);
}

// Counts combos, not weight: a combo at weight 0.5 counts as 1, and one at 0 or below counts as 0.
std::uint64_t count_weighted_combos(const domain::PlayerRange& range) {
  std::uint64_t n = 0;
  for (const auto& [key, weight] : range.combos) n += weight > 0.0 ? 1 : 0;
  return n;
}

// Only logs. Combo pairs is the plain product of the two counts, so 300 OOP and 250 IP combos log
// 75000.
void log_snapshot(const solver::SolveConfig& config) {
  const domain::TreeCounts nodes = domain::count_tree_nodes(config.tree);
  const std::uint64_t oop = count_weighted_combos(config.ranges[domain::kOopRangeSlot]);
  const std::uint64_t ip = count_weighted_combos(config.ranges[domain::kIpRangeSlot]);
  VX_INFO(kLogTarget, "===== SOLVE SNAPSHOT =====");
  VX_INFO(kLogTarget, "  Max iterations:   {}", config.max_iterations);
  VX_INFO(kLogTarget, "  Tree nodes:       {} total, {} decision, {} terminal", nodes.nodes,
          nodes.decisions, nodes.terminals);
  VX_INFO(kLogTarget, "  OOP combos:       {}", oop);
  VX_INFO(kLogTarget, "  IP combos:        {}", ip);
  VX_INFO(kLogTarget, "  Combo pairs:      {}", oop * ip);
  VX_INFO(kLogTarget, "  CFR+:             {}", config.use_cfr_plus);
  VX_INFO(kLogTarget, "==========================");
}

// The configuration the run actually used, recorded in the state so that
// the page and the quality grade see it (the same fields the engine's own
// solve loop fills).
void record_run_configuration(const solver::SolveConfig& config, solver::SolveState& state) {
  // The DCFR exponents are written only for DCFR; other variants leave the state's dcfr fields as
  // the initial state had them.
  state.algorithm = config.cfr_variant;
  if (config.cfr_variant == solver::CfrVariant::DCFR) {
    const solver::DcfrExponents exponents = solver::dcfr_exponents(config);
    state.dcfr_alpha = exponents.alpha;
    state.dcfr_gamma = exponents.gamma;
  }
  state.solve_turn = config.solve_turn;
  state.solve_river = config.solve_river;
  state.runout_seed = config.runout_sampling_seed;
  state.runout_sampling_mode = solver::runout_sampling_mode_for(config);
}

void record_pruning(const solver::SolveConfig& config, const engine::SolverEngine& solver,
                    solver::SolveState& state) {
  // With pruning off, the state's pruning fields keep their initial values.
  if (!config.pruning_enabled) return;
  state.pruning_was_active = solver.flat.pruned_actions_count != 0;
  state.pruned_actions_count = solver.flat.pruned_actions_count;
  state.reactivated_actions_count = solver.flat.reactivated_actions_count;
}

double average_strategy_mass(const engine::SolverEngine& solver) {
  return engine::sum_average_strategy(solver);
}

// Carries one prepared solve through iteration and extraction. It holds config, handles and the
// ICM context by reference, so these must outlive run(); run_prepared_solve makes sure of that by
// building and running it within one expression.
class RunJob {
 public:
  RunJob(PreparedSolve prepared, const solver::SolveConfig& config, solver::SolveState state,
         const SolveRunHandles& handles, const std::optional<solver::IcmSolveContext>& icm_context)
      : prepared_(std::move(prepared)),
        config_(config),
        state_(std::move(state)),
        handles_(handles),
        icm_context_(icm_context) {}

  // The grade is taken after the try block, so a failed or cancelled run is still graded on
  // whatever state it reached.
  SolveRunResult run() {
    log_snapshot(config_);
    record_run_configuration(config_, state_);
    try {
      run_engine();
      // The engine's tables and tree were many allocations; hand the freed
      // pages back before the results are stored and sent.
      malloc_trim(0);
    } catch (...) {
      // Catches failures from both run_engine and the trim, so a throw from either becomes the
      // state's error instead of leaving this function.
      fail(failure_text(std::current_exception(), kUnknownEngineFailure));
    }
    state_.extended_quality = solver::grade_solve_state(state_);
    return SolveRunResult{std::move(state_), std::move(maps_)};
  }

 private:
  // Only logs and records the error; the caller decides whether to stop.
  void fail(const std::string& text) {
    VX_ERROR(kLogTarget, "Solve {} failed: {}", handles_.solve_id, text);
    state_.error = text;
  }

  void run_engine() {
    // A failed prepare has no engine, so this returns before dereferencing it; tree_size and
    // iteration then keep their initial values.
    if (prepared_.failure) return fail(*prepared_.failure);
    // Moving the engine into a local frees its tables when run_engine returns or throws, before
    // run() calls malloc_trim.
    std::unique_ptr<engine::SolverEngine> owned = std::move(prepared_.engine);
    engine::SolverEngine& solver = *owned;
    // prepare_solve sets icm only when a context was given, and run_solve_job passes that same
    // context here, so icm_context_ holds a value when it is read.
    if (prepared_.icm) {
      state_.icm_experimental = true;
      VX_INFO(kLogTarget, "ICM-utility solve (Experimental): {} seats, {} payouts, OOP@{} IP@{}",
              icm_context_->stacks.size(), icm_context_->payouts.size(), icm_context_->oop_index,
              icm_context_->ip_index);
    }
    init_ms_ = prepared_.init_ms;
    VX_INFO(kLogTarget, "Initialization took {} ms", init_ms_);
    // Restarted here so elapsed_ms and run_ms_ leave out initialization, which init_ms_ reports on
    // its own.
    run_start_ = Clock::now();
    // Narrowed to 32 bits to fit the state's field.
    state_.tree_size = static_cast<std::uint32_t>(solver.node_count());

    iterate(solver);
    extract(solver);
    record_pruning(solver.config, solver, state_);
    log_profile();
    if (state_.converged) {
      VX_INFO(kLogTarget, "Solve converged after {} iterations", state_.iteration);
    } else if (state_.cancelled) {
      VX_INFO(kLogTarget, "Solve cancelled at iteration {}", state_.iteration);
    }
  }

  bool cancel_requested() const { return handles_.cancel_flag->load(std::memory_order_relaxed); }
  bool pause_requested() const { return handles_.pause_flag->load(std::memory_order_relaxed); }

  // Sleeps in 100 ms steps while paused. A cancel ends the wait; the
  // caller then runs this pass's iteration and stops before the next one.
  void wait_while_paused() {
    VX_INFO(kEngineLogTarget, "Solve paused");
    while (pause_requested()) {
      if (cancel_requested()) {
        state_.cancelled = true;
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    VX_INFO(kEngineLogTarget, "Solve resumed");
  }

  void iterate(engine::SolverEngine& solver) {
    // Iterations count from 1, so state_.iteration is the number completed. A max_iterations of 0
    // runs none, and extraction still follows.
    for (std::uint64_t n = 1; n <= solver.config.max_iterations; ++n) {
      // Checked before each pass, so a cancel costs at most the iteration already under way.
      if (cancel_requested()) {
        state_.cancelled = true;
        break;
      }
      if (pause_requested()) wait_while_paused();

      const Clock::time_point iteration_start = Clock::now();
      engine::run_cfr_iteration(solver);
      const Clock::duration iteration_time = Clock::now() - iteration_start;
      iteration_time_ += iteration_time;
      const std::uint64_t iteration_ms = whole_ms(iteration_time);
      iteration_ms_.push_back(iteration_ms);
      // The state and shared status are updated before the emit, so each event reports the
      // iteration just finished.
      state_.iteration = n;
      state_.elapsed_ms = since_run_start();
      publish_status();

      const Clock::time_point emit_start = Clock::now();
      // With kMetricEvery at 10, iteration 20 is sent as "computing_exploitability" and measure
      // then sends "solving" once the metric is in.
      emit_progress(n % kMetricEvery == 0 ? "computing_exploitability" : "solving", false);
      const Clock::duration emit_time = Clock::now() - emit_start;
      emit_time_ += emit_time;
      const std::uint64_t emit_ms = whole_ms(emit_time);
      // Only the first three iterations are timed in the log, to show warm-up cost.
      if (n <= 3)
        VX_INFO(kLogTarget, "Iteration {} | iter={}ms, emit={}ms", n, iteration_ms, emit_ms);

      // The && keeps measure, which costs a full metric pass, off every other iteration.
      if (n % kMetricEvery == 0 && measure(solver, n, iteration_ms)) {
        state_.converged = true;
        VX_INFO(kLogTarget, "Converged at iteration {}", n);
        break;
      }
    }
  }

  // Measures the convergence metric; true when the run has converged.
  bool measure(engine::SolverEngine& solver, std::uint64_t n, std::uint64_t iteration_ms) {
    const Clock::time_point metric_start = Clock::now();
    const double metric = engine::compute_convergence_metric(solver);
    const double mass = average_strategy_mass(solver);
    // With too little average-strategy mass the metric is only a proxy and is labelled that way.
    const bool is_true = mass >= kTrueExploitabilityMass;
    state_.exploitability = metric;
    state_.is_true_exploitability = is_true;
    // The proxy label wins; only a true metric is labelled as ICM or plain exploitability,
    // depending on icm_experimental.
    state_.exploitability_label =
        std::string(!is_true                  ? solver::kProxyLabel
                    : state_.icm_experimental ? solver::kIcmExploitabilityLabel
                                              : solver::kExploitabilityLabel);
    const Clock::duration metric_time = Clock::now() - metric_start;
    metric_time_ += metric_time;
    const std::uint64_t metric_ms = whole_ms(metric_time);

    state_.elapsed_ms = since_run_start();
    // Published before the log and emit so the shared status already holds the new metric when the
    // page hears of it.
    publish_status();
    VX_INFO(kLogTarget, "Iteration {}/{} | {} {:.4f} | iter={}ms, exploit={}ms", n,
            solver.config.max_iterations, state_.exploitability_label, metric, iteration_ms,
            metric_ms);
    emit_progress("solving", false);

    // A NaN metric fails the comparison and never converges.
    return average_strategy_mass(solver) >= kTrueExploitabilityMass &&
           solver.config.convergence_threshold > metric;
  }

  // Also runs after a cancel, so a cancelled solve still returns strategy and EV texts; the
  // progress events carry the cancelled flag.
  void extract(engine::SolverEngine& solver) {
    state_.elapsed_ms = since_run_start();
    emit_progress("extracting_strategy", state_.cancelled);
    const Clock::time_point strategy_start = Clock::now();
    engine::finalize_solve_tables(solver);
    // Read from the strategy sums, which the texts do not need.
    state_.equity_realization = engine::sample_equity_realization(solver);
    // Must come after the equity-realization sample, which reads the strategy sums that this
    // releases.
    engine::release_iteration_tables(solver);
    maps_.strategy = std::make_shared<const std::string>(engine::write_strategy_json(solver));
    strategy_ms_ = whole_ms(Clock::now() - strategy_start);

    state_.elapsed_ms = since_run_start();
    emit_progress("extracting_ev", state_.cancelled);
    const Clock::time_point ev_start = Clock::now();
    maps_.ev = std::make_shared<const std::string>(engine::write_ev_json(solver));
    ev_ms_ = whole_ms(Clock::now() - ev_start);
    // run_ms_ spans from run start through EV extraction, the part of the wall time that
    // log_profile divides up.
    run_ms_ = since_run_start();
  }

  void log_profile() const {
    // Summed before rounding: 500 iterations of 20.6 ms each are 10.3 s, not 10 s.
    const std::uint64_t iteration_total = whole_ms(iteration_time_);
    const std::uint64_t emit_total_ms = whole_ms(emit_time_);
    const std::uint64_t metric_total_ms = whole_ms(metric_time_);
    // Percentages are of wall time including initialization, so the listed shares do not sum to
    // 100%.
    const std::uint64_t wall = init_ms_ + run_ms_;
    const std::uint64_t accounted =
        iteration_total + emit_total_ms + metric_total_ms + strategy_ms_ + ev_ms_;
    // Per-part rounding can make accounted exceed run_ms_; the result is clamped to 0 instead of
    // wrapping around as an unsigned value.
    const std::uint64_t other = run_ms_ > accounted ? run_ms_ - accounted : 0;
    VX_INFO(kLogTarget, "========== SOLVE PROFILE ==========");
    VX_INFO(kLogTarget, "Total wall time:        {} ms ({:.1f}s)", wall,
            static_cast<double>(wall) / 1000.0);
    VX_INFO(kLogTarget, "  Initialization:       {} ms", init_ms_);
    VX_INFO(kLogTarget, "  Iterations ({}x):    {} ms ({:.1f}%)", state_.iteration, iteration_total,
            percent_of(iteration_total, wall));
    VX_INFO(kLogTarget, "  Emit events:          {} ms ({:.1f}%)", emit_total_ms,
            percent_of(emit_total_ms, wall));
    VX_INFO(kLogTarget, "  Exploitability:       {} ms ({:.1f}%)", metric_total_ms,
            percent_of(metric_total_ms, wall));
    VX_INFO(kLogTarget, "  Strategy extract:     {} ms", strategy_ms_);
    VX_INFO(kLogTarget, "  EV extract:           {} ms", ev_ms_);
    VX_INFO(kLogTarget, "  Other (overhead):     {} ms ({:.1f}%)", other, percent_of(other, wall));
    if (!iteration_ms_.empty()) {
      // With times 10, 12, 30, 31, 33 the first-3 average is 52/3 = 17 and the last-3 average is
      // 94/3 = 31. With fewer than three iterations both averages cover the same entries.
      const std::size_t k = std::min<std::size_t>(3, iteration_ms_.size());
      std::uint64_t first = 0;
      std::uint64_t last = 0;
      for (std::size_t i = 0; i < k; ++i) {
        first += iteration_ms_[i];
        last += iteration_ms_[iteration_ms_.size() - 1 - i];
      }
      VX_INFO(kLogTarget, "  Avg iter time (first 3): {} ms", first / k);
      VX_INFO(kLogTarget, "  Avg iter time (last 3):  {} ms", last / k);
      // The 1 ms floor keeps a near-instant run from dividing by zero.
      const double seconds = std::max(static_cast<double>(run_ms_) / 1000.0, 0.001);
      VX_INFO(kLogTarget, "  Iterations/sec:          {:.1f}",
              static_cast<double>(state_.iteration) / seconds);
    }
    VX_INFO(kLogTarget, "======================================");
  }

  std::uint64_t since_run_start() const { return whole_ms(Clock::now() - run_start_); }

  // A poisoned status lock skips this copy; the run goes on.
  void publish_status() {
    auto status = handles_.status->lock();
    // Publishes a full clone each time, so readers of the status never share this thread's state.
    if (status) (*status)->state = solver::clone_solve_state(state_);
  }

  // A failed emit is dropped: the page may be gone, the solve goes on.
  void emit_progress(std::string_view phase, bool cancelled) {
    (void)handles_.app.emit(kSolveProgressEvent, json::to_text(build_progress_payload(
                                                     state_, handles_.solve_id, phase, cancelled)));
  }

  PreparedSolve prepared_;
  const solver::SolveConfig& config_;
  solver::SolveState state_;
  const SolveRunHandles& handles_;
  const std::optional<solver::IcmSolveContext>& icm_context_;
  // Starts as empty texts, so a run that fails before extraction returns empty texts rather than
  // nothing.
  solver::SolveResultTexts maps_ = solver::empty_result_texts();

  // Set at construction only so the member has a value; run_engine restarts it before any
  // iteration.
  Clock::time_point run_start_ = Clock::now();
  std::uint64_t init_ms_ = 0;
  std::uint64_t run_ms_ = 0;
  std::vector<std::uint64_t> iteration_ms_;
  Clock::duration iteration_time_{};
  Clock::duration emit_time_{};
  Clock::duration metric_time_{};
  std::uint64_t strategy_ms_ = 0;
  std::uint64_t ev_ms_ = 0;
};

// A missing, NaN or infinite metric is sent as null, since JSON has no number for NaN or infinity.
json::Value finite_or_null(const std::optional<double>& x) {
  if (!x || !std::isfinite(*x)) return json::Value();
  return json::Value(*x);
}

}  // namespace

// error is always null and paused always false here, whatever the state holds; cancelled comes
// from the argument, so extraction events can carry it.
json::Value build_progress_payload(const solver::SolveState& state, const std::string& solve_id,
                                   std::string_view phase, bool cancelled) {
  json::Value payload = json::Value::object();
  payload.set("cancelled", cancelled);
  payload.set("converged", state.converged);
  payload.set("elapsed_ms", state.elapsed_ms);
  payload.set("error", json::Value());
  payload.set("exploitability", finite_or_null(state.exploitability));
  payload.set("exploitability_label", state.exploitability_label);
  payload.set("icm_experimental", state.icm_experimental);
  payload.set("is_true_exploitability", state.is_true_exploitability);
  payload.set("iteration", state.iteration);
  payload.set("max_iterations", state.max_iterations);
  payload.set("paused", false);
  payload.set("phase", std::string(phase));
  payload.set("solve_id", solve_id);
  return payload;
}

PreparedSolve::PreparedSolve() = default;
PreparedSolve::PreparedSolve(PreparedSolve&&) noexcept = default;
PreparedSolve& PreparedSolve::operator=(PreparedSolve&&) noexcept = default;
PreparedSolve::~PreparedSolve() = default;

// Failures are returned in failure rather than thrown, and the engine is reset on every failure
// path, so a caller finds either an engine or a failure text.
PreparedSolve prepare_solve(std::shared_ptr<const solver::SolveConfig> config,
                            const std::optional<solver::IcmSolveContext>& icm_context) {
  PreparedSolve prepared;
  // The tree and tables about to be built are most of the process: TBB's
  // workers must have their stacks before then.
  wait_for_parallel_workers();
  try {
    // The config pointer is moved into the engine; the caller keeps its own copy of the pointer.
    prepared.engine = engine::new_solver_engine(std::move(config));
    if (icm_context) {
      auto icm = engine::build_icm_terminal_context(*icm_context);
      // A bad ICM context stops before initialization, so init_ms stays 0.
      if (!icm.ok()) {
        prepared.engine.reset();
        prepared.failure = icm.error().message;
        return prepared;
      }
      engine::set_icm_context(*prepared.engine, std::move(icm).value());
      prepared.icm = true;
    }
    // init_ms times only initialize_solver, not engine construction or the ICM setup.
    const Clock::time_point init_start = Clock::now();
    engine::initialize_solver(*prepared.engine);
    prepared.init_ms = whole_ms(Clock::now() - init_start);
  } catch (...) {
    prepared.engine.reset();
    prepared.failure = failure_text(std::current_exception(), kUnknownEngineFailure);
  }
  return prepared;
}

SolveRunResult run_solve_job(solver::SolveConfig config, solver::SolveState state,
                             const SolveRunHandles& handles,
                             const std::optional<solver::IcmSolveContext>& icm_context) {
  // The shared config lives until this function returns, which keeps the reference RunJob holds
  // valid for the whole run and gives the engine the same object to share.
  auto shared = std::make_shared<const solver::SolveConfig>(std::move(config));
  return run_prepared_solve(prepare_solve(shared, icm_context), *shared, std::move(state), handles,
                            icm_context);
}

SolveRunResult run_prepared_solve(PreparedSolve prepared, const solver::SolveConfig& config,
                                  solver::SolveState state, const SolveRunHandles& handles,
                                  const std::optional<solver::IcmSolveContext>& icm_context) {
  // The temporary RunJob lasts to the end of this full expression, so its references to the
  // caller's arguments stay valid throughout run().
  return RunJob(std::move(prepared), config, std::move(state), handles, icm_context).run();
}

}  // namespace veltraxin::commands
