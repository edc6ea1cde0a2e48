/*
 * Tests compute_bubble_factors and bubble_factor_against, which rate how much more of a hero's
 * tournament equity is lost on a lost all-in than is gained on a won one, against each opponent. A
 * brute-force Malmuth-Harville equity over every finishing order serves as the reference.
 * brute_force_factor turns that equity into a factor by moving the smaller of the two stacks
 * either way. The tests cover the entry order, random tables checked against that reference, the
 * cases that yield exactly 1, and the error messages for tables that cannot be priced.
 */
#include "icm/bubble_factor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <numeric>
#include <random>
#include <string>
#include <vector>

namespace veltraxin::icm {
namespace {

using Stacks = std::vector<std::uint64_t>;
using Amounts = std::vector<double>;

// Malmuth-Harville by brute force over every finishing order: the reference
// the bubble factors are checked against.
double brute_force_equity(const Stacks& stacks, const Amounts& payouts, std::size_t player) {
  // next_permutation visits all n! orders only when it starts from the sorted order, which iota
  // provides.
  std::vector<std::size_t> order(stacks.size());
  std::iota(order.begin(), order.end(), 0);
  double equity = 0.0;
  do {
    double probability = 1.0;
    double left = 0.0;
    for (std::uint64_t stack : stacks) left += static_cast<double>(stack);
    std::size_t finish = 0;
    for (std::size_t place = 0; place < order.size(); ++place) {
      // Once only empty stacks are left they take the places in any order.
      probability *= left == 0.0 ? 1.0 / static_cast<double>(order.size() - place)
                                 : static_cast<double>(stacks[order[place]]) / left;
      // Subtracting the placed stack leaves the chips of the players still to place, which is the
      // denominator for the next place.
      left -= static_cast<double>(stacks[order[place]]);
      if (order[place] == player) finish = place;
    }
    // Places past the end of the payout list pay nothing.
    if (finish < payouts.size()) equity += probability * payouts[finish];
  } while (std::next_permutation(order.begin(), order.end()));
  return equity;
}

double brute_force_factor(const Stacks& stacks, const Amounts& payouts, std::size_t hero,
                          std::size_t villain) {
  // Only the smaller stack can change hands, so a hero of 3000 against 5000 risks and wins 3000.
  const std::uint64_t x = std::min(stacks[hero], stacks[villain]);
  Stacks lose = stacks, win = stacks;
  lose[hero] -= x;
  lose[villain] += x;
  win[hero] += x;
  win[villain] -= x;
  const double now = brute_force_equity(stacks, payouts, hero);
  // Equity lost over equity gained: the factor is above 1 when losing costs more than winning
  // adds.
  return (now - brute_force_equity(lose, payouts, hero)) /
         (brute_force_equity(win, payouts, hero) - now);
}

TEST(BubbleFactors, OneEntryPerOpponentInPlayerOrder) {
  auto even = compute_bubble_factors(Stacks{1000, 1000, 1000}, Amounts{0.5, 0.3, 0.2}, 0);
  ASSERT_TRUE(even.ok());
  ASSERT_EQ(even->size(), 2u);
  // E0 = 1/3, E_lose = 0.2, E_win = 13/30.
  EXPECT_EQ((*even)[0].villain_index, 1u);
  EXPECT_EQ((*even)[1].villain_index, 2u);
  EXPECT_NEAR((*even)[0].bubble_factor, 4.0 / 3.0, 1e-12);
  EXPECT_NEAR((*even)[1].bubble_factor, 4.0 / 3.0, 1e-12);

  auto middle = compute_bubble_factors(Stacks{5000, 3000, 1500, 500}, Amounts{50, 30, 20}, 1);
  ASSERT_TRUE(middle.ok());
  ASSERT_EQ(middle->size(), 3u);
  EXPECT_EQ((*middle)[0].villain_index, 0u);
  // The hero at index 1 gets no entry, so the third entry is player 3.
  EXPECT_EQ((*middle)[2].villain_index, 3u);
  // Equity 31.2889 now, 40.5869 after winning 3000, 0 after losing them.
  EXPECT_NEAR((*middle)[0].bubble_factor, 31.2889 / (40.5869 - 31.2889), 1e-3);

  auto alone = compute_bubble_factors(Stacks{1000}, Amounts{1.0}, 0);
  ASSERT_TRUE(alone.ok());
  EXPECT_TRUE(alone->empty());
}

TEST(BubbleFactors, AgreeWithBruteForceIcmOnRandomTables) {
  std::mt19937_64 random(11);
  for (int trial = 0; trial < 60; ++trial) {
    const std::size_t players = 2 + random() % 5;
    Stacks stacks(players);
    for (auto& stack : stacks) stack = 1 + random() % 10'000;
    Amounts payouts(1 + random() % players);
    double prize = 100.0;
    // Payouts shrink by a factor of 0.6 per place: 60, 36, 21.6 and so on.
    for (double& payout : payouts) payout = prize *= 0.6;
    const std::size_t hero = random() % players;
    auto factors = compute_bubble_factors(stacks, payouts, static_cast<std::uint32_t>(hero));
    ASSERT_TRUE(factors.ok());
    for (const BubbleFactorEntry& entry : *factors) {
      const double expected = brute_force_factor(stacks, payouts, hero, entry.villain_index);
      // The tolerance becomes relative once the expected factor exceeds 1.
      EXPECT_NEAR(entry.bubble_factor, expected, 1e-9 * std::max(1.0, expected)) << trial;
      // The single-villain call must match the list entry exactly, not just within tolerance.
      EXPECT_EQ(*bubble_factor_against(stacks, payouts, hero, entry.villain_index),
                entry.bubble_factor);
    }
  }
}

TEST(BubbleFactors, FlatCasesAreOne) {
  struct Case {
    std::string name;
    Stacks stacks;
    Amounts payouts;
    std::size_t hero;
    std::size_t villain;
  };
  // Unlike compute_bubble_factors, bubble_factor_against answers 1 rather than an error for
  // indices outside the table, for a hero against itself and for empty stacks; heads-up with one
  // prize makes equity the chip share, so losing and winning x move it equally.
  const std::vector<Case> cases{
      {"chip game heads-up", {1000, 1000}, {1.0}, 0, 1},
      {"same player", {1000, 2000, 3000}, {0.5, 0.3, 0.2}, 1, 1},
      {"hero outside", {1000, 2000, 3000}, {0.5, 0.3, 0.2}, 3, 1},
      {"villain outside", {1000, 2000, 3000}, {0.5, 0.3, 0.2}, 0, 9},
      {"villain without chips", {1000, 0, 3000}, {0.5, 0.3, 0.2}, 0, 1},
      {"hero without chips", {0, 2000, 3000}, {0.5, 0.3, 0.2}, 0, 1},
      {"no prizes", {1000, 2000, 3000}, {}, 0, 1},
  };
  for (const Case& c : cases) {
    auto factor = bubble_factor_against(c.stacks, c.payouts, c.hero, c.villain);
    ASSERT_TRUE(factor.ok()) << c.name;
    EXPECT_NEAR(*factor, 1.0, 1e-12) << c.name;
  }
}

TEST(BubbleFactors, RefusalsNameTheProblem) {
  auto outside = compute_bubble_factors(Stacks{1000, 1000, 1000}, Amounts{0.5, 0.3, 0.2}, 3);
  ASSERT_FALSE(outside.ok());
  EXPECT_EQ(outside.error().message, "hero_index 3 out of range (stacks.len() = 3)");

  auto empty = compute_bubble_factors(Stacks{}, Amounts{1.0}, 0);
  ASSERT_FALSE(empty.ok());
  EXPECT_EQ(empty.error().message, "hero_index 0 out of range (stacks.len() = 0)");

  // A table the engine refuses is refused whole, even against a villain
  // whose factor would be 1 without asking it.
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
  auto overflow = compute_bubble_factors(Stacks{1000, 0, kMax}, Amounts{1.0}, 0);
  ASSERT_FALSE(overflow.ok());
  EXPECT_EQ(overflow.error().message,
            "ICM stacks total more chips than a 64-bit chip count can hold");
  // With 1001 empty stacks the player limit still applies, even though no chips are in play.
  auto crowded = compute_bubble_factors(Stacks(1001, 0), Amounts{1.0}, 0);
  ASSERT_FALSE(crowded.ok());
  EXPECT_EQ(crowded.error().message, "ICM supports at most 1000 players, got 1001");
}

}  // namespace
}  // namespace veltraxin::icm
