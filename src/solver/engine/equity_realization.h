#pragma once
// How much of its raw showdown equity each player realises under the solved
// strategies: equity (share of the pot at a showdown from the root with no
// more betting), EV share (root value under the average strategies as a share
// of the root pot) and their ratio. Exact on a complete board, otherwise a
// seeded Monte-Carlo estimate that repeats run after run.
#include <cstdint>
#include <optional>
#include <vector>

#include "solver/engine/solver_engine.h"
#include "solver/solve_results.h"

namespace veltraxin::solver::engine {

inline constexpr uint64_t kEquitySamplingSeed = 0xe95301a11a0001ULL;
inline constexpr uint32_t kEquitySamples = 20000;
inline constexpr int kOpponentDrawTries = 16;
inline constexpr int kBoardCardDraws = 200;

// The card indices in [start, end) whose bit in `mask` is clear, ascending.
std::vector<int> collect_live_card_indices(uint64_t mask, int start, int end);

// Combos with weight above 0 that hold no card of `dead`, with running weight
// sums for drawing a combo in proportion to its weight.
struct CumulativeWeights {
  std::vector<double> running;  // running sum up to and including each entry
  std::vector<uint32_t> combo;  // position of the entry's combo in the list
  double total = 0.0;
};
CumulativeWeights build_cumulative_weights(const std::vector<EngineCombo>& combos, uint64_t dead);

// None when a range is empty, the root is not in the tree or the root pot is 0.
std::optional<EquityRealization> sample_equity_realization(const SolverEngine& engine);

}  // namespace veltraxin::solver::engine
