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

// The two maps written straight from the tables as the JSON text of their
// tree form: {"data":{...}}, keys in byte order at every level (action
// indices by their decimal text). The same text as json::to_text of
// json::to_value of the built map, without building the map.
std::string write_strategy_json(const SolverEngine& engine);
std::string write_ev_json(const SolverEngine& engine);

// Frees what only the iterations and the strategy walks read (regrets and
// strategy sums) once a run is over and
// its equity realization measured: the two texts above need only the current
// strategy, the reach of the last iteration and the boards. The engine can
// run no further iteration afterwards.
void release_iteration_tables(SolverEngine& engine);

void insert_ev_entry(EVMap& map, const std::string& node_id, const std::string& combo_key,
                     double value);

}  // namespace veltraxin::solver::engine
