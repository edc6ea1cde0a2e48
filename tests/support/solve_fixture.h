#pragma once
// A tiny river spot that solves in milliseconds: pot 100, stacks 100, one
// half-pot bet size and a single raise, a handful of combos per side. Small
// enough for unit tests of the solve commands, real enough to converge.

#include <string>
#include <vector>

#include "solver/solve_config.h"

namespace veltraxin::testing {

// Board Ks 9d 5c 2h 2s. OOP holds nut and air hands, IP bluff-catchers.
solver::SolveConfig tiny_river_config(std::uint64_t max_iterations);

// The same spot with every combo weight of one side set to `weight`.
void set_all_weights(domain::PlayerRange& range, double weight);

}  // namespace veltraxin::testing
