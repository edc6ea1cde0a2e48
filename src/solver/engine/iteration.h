#pragma once
// One iteration of counterfactual regret minimisation over the engine tables:
// a simultaneous walk that returns both sides' counterfactual values from every
// node and updates the regrets and strategy sums of the acting side.
//
// Independent child subtrees may run on the TBB pool. The result does not
// depend on it: every position (engine node or terminal) has its own reach and
// value slots, written by exactly one task, and a node combines its children's
// values in action order after they all return.

#include <cstdint>

#include "solver/engine/tables.h"

namespace veltraxin::solver::engine {

// Seeds the root with the range weights, walks the tree, runs the pruning pass
// and raises the iteration count. Terminal payoffs must be current (see
// `refresh_terminal_payoffs` in engine.h).
void run_iteration(EngineTables& t);

// Visits engine node n whose reach is already in place; writes its values.
void traverse_node(EngineTables& t, uint64_t n);

// Decision node n where side `kind` acts (0 IP, 1 OOP).
void update_decision_node(EngineTables& t, uint64_t n, uint8_t kind);

// Both sides' values of terminal `slot` from the reach stored for it.
void evaluate_terminal(EngineTables& t, uint64_t slot);

}  // namespace veltraxin::solver::engine
