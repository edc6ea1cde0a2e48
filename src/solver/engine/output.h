#pragma once
// The records a solve leaves: the strategy of every combo at every decision
// node, and the chip value of every combo at every terminal the last
// iteration reached.
#include <string>

#include "solver/engine/solver_engine.h"
#include "solver/solve_results.h"

namespace veltraxin::solver::engine {

// Keys "node_id:combo_key"; one entry per action index, from current_strategy
// (the average strategy once finalize_solve_tables has run).
StrategyMap build_strategy_map(const SolverEngine& engine);

// Per terminal, each combo's mean payoff (chips, the holder's view) against
// the opponent combos that reach it without sharing a card; OOP entries first,
// then IP entries, so a combo both ranges hold shows the IP value.
EVMap build_ev_map(const SolverEngine& engine);

void insert_ev_entry(EVMap& map, const std::string& node_id, const std::string& combo_key,
                     double value);

}  // namespace veltraxin::solver::engine
