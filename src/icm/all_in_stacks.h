#pragma once
// The stacks of a table after an all-in between the hero and one villain, for
// each way it can go. Chips are counted in 64 bits: a stack that would not fit
// refuses the whole question with the engine's overflow text instead of
// handing a wrapped-around count to the ICM.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "core/result.h"

namespace veltraxin::icm {

// `stack` + `chips`, or the engine's overflow refusal.
Result<std::uint64_t> add_chips(std::uint64_t stack, std::uint64_t chips);

// True when no all-in between these two can be priced: the same player, an
// index outside the stacks, or nothing the hero can put in (min(s[h], R) = 0).
bool all_in_degenerate(std::span<const std::uint64_t> stacks, std::size_t hero, std::size_t villain,
                       std::uint64_t hero_stack_at_risk);

struct AllInStacks {
  std::vector<std::uint64_t> win;
  std::vector<std::uint64_t> lose;
  std::vector<std::uint64_t> fold;
};

// The hero calls `called` chips into a pot of `pot` that already holds the
// villain's shove. Win: the hero takes the pot. Lose: the villain takes the
// pot and the call. Fold: the villain takes the pot. Both indices must lie
// inside the stacks and `called` must not exceed the hero's stack.
Result<AllInStacks> call_all_in_stacks(std::span<const std::uint64_t> stacks, std::size_t hero,
                                       std::size_t villain, std::uint64_t pot,
                                       std::uint64_t called);

// The same call where the villain matches the call from his stack: a won
// all-in gives the hero the pot and the villain's match, and busts a villain
// who has no more than `called` chips; a lost one and a fold are as above.
// The knockout and satellite view, in which who busts matters. Every table
// holds the chips of `stacks` plus `pot`.
Result<AllInStacks> bust_all_in_stacks(std::span<const std::uint64_t> stacks, std::size_t hero,
                                       std::size_t villain, std::uint64_t pot,
                                       std::uint64_t called);

}  // namespace veltraxin::icm
