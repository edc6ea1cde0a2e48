#pragma once
// The run job of a page-started solve: drives the CFR engine iteration by
// iteration on the solve worker thread, honours pause and cancel, measures
// convergence every 50th iteration, keeps the shared status current and
// reports progress to the page as "solve-progress" events.
//
// It has a loop of its own (not the engine's solve loop) so that it can
// emit an event after every iteration, but it measures, stops and grades
// with the same rules as the engine's loop.

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "commands/solve_session.h"
#include "core/events.h"
#include "json/value.h"
#include "solver/solve_config.h"
#include "solver/solve_results.h"
#include "solver/solve_state.h"

namespace veltraxin::solver::engine {
struct SolverEngine;
}  // namespace veltraxin::solver::engine

namespace veltraxin::commands {

inline constexpr std::string_view kSolveProgressEvent = "solve-progress";
inline constexpr std::string_view kSolveCompleteEvent = "solve-complete";

// The convergence metric and the average-strategy mass are measured every
// this many iterations; the page sees phase "computing_exploitability" on
// the iteration that triggers a measurement.
inline constexpr std::uint64_t kMetricEvery = 50;

// What the worker hands the run job besides the configuration and state.
struct SolveRunHandles {
  std::string solve_id;
  AppHandle app;
  std::shared_ptr<SolveFlag> cancel_flag;
  std::shared_ptr<SolveFlag> pause_flag;
  std::shared_ptr<SharedSolveStatus> status;
};

// The maps come as their JSON text, written once from the engine; a run that
// built none holds two empty maps.
struct SolveRunResult {
  solver::SolveState state;
  solver::SolveResultTexts maps = solver::empty_result_texts();
};

// A solve's engine set up ahead of its run: built on the configuration, given the ICM context and
// initialised. Setting up touches nothing outside the engine, so a worker can do it while its start
// is still being recorded and drop it if the start fails. What failed on the way is kept, and the
// run reports it as its own.
struct PreparedSolve {
  PreparedSolve();
  PreparedSolve(PreparedSolve&&) noexcept;
  PreparedSolve& operator=(PreparedSolve&&) noexcept;
  ~PreparedSolve();

  std::unique_ptr<solver::engine::SolverEngine> engine;
  std::optional<std::string> failure;
  bool icm = false;  // the engine took the ICM context
  std::uint64_t init_ms = 0;
};

PreparedSolve prepare_solve(std::shared_ptr<const solver::SolveConfig> config,
                            const std::optional<solver::IcmSolveContext>& icm_context);

// Runs one solve to its end. Never fails: a cancel ends with `cancelled`
// set, and an engine that cannot be set up or breaks mid-run ends with the
// state's `error` set and whatever maps were built (empty when none).
SolveRunResult run_solve_job(solver::SolveConfig config, solver::SolveState state,
                             const SolveRunHandles& handles,
                             const std::optional<solver::IcmSolveContext>& icm_context);

// The same for an engine set up ahead from `config`.
SolveRunResult run_prepared_solve(PreparedSolve prepared, const solver::SolveConfig& config,
                                  solver::SolveState state, const SolveRunHandles& handles,
                                  const std::optional<solver::IcmSolveContext>& icm_context);

// The "solve-progress" payload: 13 members in key order.
json::Value build_progress_payload(const solver::SolveState& state, const std::string& solve_id,
                                   std::string_view phase, bool cancelled);

}  // namespace veltraxin::commands
