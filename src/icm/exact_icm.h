#pragma once
// Exact ICM equities under the Malmuth-Harville finishing rule: a player takes
// the best open place with probability equal to its share of the chips still
// in play, and each later place is filled the same way among the players left.
//
// The one thing not to get wrong: a player with no chips never finishes ahead
// of a player with chips, but once only empty stacks remain they are equally
// likely to take any of the remaining places.

#include <cstddef>
#include <cstdint>
#include <span>
#include <unordered_map>
#include <vector>

#include "core/result.h"

namespace veltraxin::icm {

// Equities of every player (entry i belongs to stack i), in the unit of the
// payouts. No stacks give no equities; no payouts give zeros. Refuses more
// than kMaxExactPlayers players and the inputs check_icm_input refuses.
Result<std::vector<double>> icm_equities_exact(std::span<const std::uint64_t> stacks,
                                               std::span<const double> payouts);

// The same into `equities` (one entry per stack), without allocating: the
// working tables live on the stack. For callers that price many stack vectors.
Status icm_equities_exact_into(std::span<const std::uint64_t> stacks,
                               std::span<const double> payouts, std::span<double> equities);

// Key of the finish-probability memo: player, place counted from 1, and the set
// of players not yet placed (bit i set while player i is unplaced).
struct FinishKey {
  std::size_t player = 0;
  std::size_t place = 0;
  std::uint64_t remaining = 0;

  bool operator==(const FinishKey&) const = default;
};

struct FinishKeyHash {
  std::size_t operator()(const FinishKey& key) const noexcept;
};

// One memo per exact computation, shared by all its players and places.
using FinishProbabilityMemo = std::unordered_map<FinishKey, double, FinishKeyHash>;

// Probability that `player` finishes in `place` (from 1) among the `remaining`
// set: the textbook recursion over which other player takes the best open
// place. icm_equities_exact computes the same figures by a faster pass over
// subsets; this is its reference. Throws InvariantError beyond
// kMaxExactPlayers stacks, where the recursion's work explodes.
double icm_finish_probability(std::size_t player, std::size_t place, std::uint64_t remaining,
                              std::span<const std::uint64_t> stacks, FinishProbabilityMemo& memo);

}  // namespace veltraxin::icm
