/*
 * Prices each villain's bubble factor from three ICM equities of the hero: the table as it stands,
 * after losing an all-in of the smaller of the two stacks, and after winning it.
 * compute_bubble_factors checks the hero index and the whole table once, then computes the
 * standing equity once and reuses it for every villain. bubble_factor_against prices one pair
 * without that table check. A pair with no chips at stake gets 1 without calling the engine.
 */
#include "icm/bubble_factor.h"

#include <algorithm>
#include <string>

#include "icm/all_in_stacks.h"
#include "icm/icm_equities.h"
#include "icm/icm_input.h"

namespace veltraxin::icm {
namespace {

bool factor_is_flat(std::span<const std::uint64_t> stacks, std::size_t hero,
                    std::size_t villain) {
  const std::size_t n = stacks.size();
  return hero == villain || hero >= n || villain >= n || stacks[hero] == 0 || stacks[villain] == 0;
}

// The factor against one villain, given the hero's equity of the table as it
// stands (the same for every villain).
Result<double> factor_from(std::span<const std::uint64_t> stacks, std::span<const double> payouts,
                           std::size_t hero, std::size_t villain, double now) {
  // Example: with hero 3000 and villain 1000, 1000 is at stake; losing leaves 2000 against 2000,
  // and winning leaves 4000 against 0.
  const std::uint64_t at_stake = std::min(stacks[hero], stacks[villain]);
  std::vector<std::uint64_t> after(stacks.begin(), stacks.end());
  after[hero] = stacks[hero] - at_stake;
  VX_TRY(after[villain], add_chips(stacks[villain], at_stake));
  VX_TRY(const double lose, hero_icm_equity(after, payouts, hero));
  // Both entries are rewritten from the original stacks, so the one vector serves both outcomes
  // and every other seat keeps its chips.
  VX_TRY(after[hero], add_chips(stacks[hero], at_stake));
  after[villain] = stacks[villain] - at_stake;
  VX_TRY(const double win, hero_icm_equity(after, payouts, hero));
  // With a gain at or below the epsilon, dividing by it would blow up or change sign, so the
  // factor falls back to 1.
  if (win - now <= kBubbleGainEpsilon) return 1.0;
  return (now - lose) / (win - now);
}

}  // namespace

Result<std::vector<BubbleFactorEntry>> compute_bubble_factors(std::span<const std::uint64_t> stacks,
                                                              std::span<const double> payouts,
                                                              std::uint32_t hero_index) {
  const std::size_t hero = hero_index;
  if (hero >= stacks.size()) {
    return make_error("hero_index " + std::to_string(hero) + " out of range (stacks.len() = " +
                      std::to_string(stacks.size()) + ")");
  }
  // A refused table is refused as a whole, even where a villain's factor
  // would come out as 1 without asking the engine.
  VX_CHECK(check_icm_input(stacks, payouts));
  VX_TRY(const double now, hero_icm_equity(stacks, payouts, hero));
  std::vector<BubbleFactorEntry> entries;
  // The hero index was checked to lie inside the stacks, so the size is at least 1 and this cannot
  // underflow.
  entries.reserve(stacks.size() - 1);
  for (std::size_t villain = 0; villain < stacks.size(); ++villain) {
    if (villain == hero) continue;
    double factor = 1.0;
    if (!factor_is_flat(stacks, hero, villain)) {
      VX_TRY(factor, factor_from(stacks, payouts, hero, villain, now));
    }
    entries.push_back({static_cast<std::uint32_t>(villain), factor});
  }
  return entries;
}

Result<double> bubble_factor_against(std::span<const std::uint64_t> stacks,
                                     std::span<const double> payouts, std::size_t hero,
                                     std::size_t villain) {
  if (factor_is_flat(stacks, hero, villain)) return 1.0;
  VX_TRY(const double now, hero_icm_equity(stacks, payouts, hero));
  return factor_from(stacks, payouts, hero, villain, now);
}

}  // namespace veltraxin::icm
