#pragma once
// The engine's own solve loop: iterate, poll cancel and pause, measure
// convergence every 50 iterations, stop at the limit, at convergence or on
// cancel, then finalise the tables, grade the result and sample the equity
// realization.
#include "solver/engine/solver_engine.h"
#include "solver/solve_state.h"

namespace veltraxin::solver::engine {

inline constexpr uint64_t kMetricEvery = 50;
inline constexpr double kTrueExploitabilityMass = 10.0;

// Runs the solve to its end, keeping `state` current; returns a copy of the
// final state.
SolveState run_solve_loop(SolverEngine& engine, SolveState& state);

// The exploitability when it can be computed, else the average-regret proxy:
// sum |regret| / (engine nodes x initial pot), 0 when either is 0.
double compute_convergence_metric(const SolverEngine& engine);

// Replaces every decision row's current strategy by its average strategy
// (rows that gathered no strategy mass keep the last strategy played).
void finalize_solve_tables(SolverEngine& engine);

// The sum of |regret| over every table entry.
double total_absolute_regret(const SolverEngine& engine);

}  // namespace veltraxin::solver::engine
