#pragma once
// One iteration of counterfactual regret minimisation over the engine tables:
// a simultaneous walk that returns both sides' counterfactual values from every
// node and updates the regrets and strategy sums of the acting side.
//
// Independent child subtrees may run on the TBB pool. The result does not
// depend on it: every position (engine node or terminal) has its own reach
// slots and each child of a node its own block for the values it returns, each
// written by exactly one task, and a node combines its children's values in
// action order after they all return.

#include <array>
#include <cstdint>

#include "solver/engine/tables.h"

namespace veltraxin::solver::engine {

// Seeds the root with the range weights, walks the tree, runs the pruning pass
// and raises the iteration count. Terminal payoffs must be current (see
// `refresh_terminal_payoffs` in engine.h).
void run_iteration(EngineTables& t);

// Where a visit writes a position's values: one list per side, indexed by
// the side's code and combo index.
using SideValues = std::array<double*, 2>;

// Visits engine node n whose reach is already in place; writes its values.
void traverse_node(EngineTables& t, uint64_t n, const SideValues& out);

// Decision node n where side `kind` acts (0 IP, 1 OOP).
void update_decision_node(EngineTables& t, uint64_t n, uint8_t kind, const SideValues& out);

// Both sides' values of terminal `slot` from the reach stored for it.
void evaluate_terminal(EngineTables& t, uint64_t slot, const SideValues& out);

}  // namespace veltraxin::solver::engine
