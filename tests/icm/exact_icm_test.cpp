/*
 * Tests icm_equities_exact and icm_finish_probability, the exact Malmuth-Harville ICM for up to
 * nine players. Two local references check the exact method on random tables: one walks every
 * finishing order, the other sums icm_finish_probability over places with a single shared memo.
 * Fixed tables check known equities, the zero-chip rule, unreachable places, refusals and stacks
 * near the 64-bit limit.
 */
#include "icm/exact_icm.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <random>
#include <vector>

#include "icm/icm_input.h"

namespace veltraxin::icm {
namespace {

using Stacks = std::vector<std::uint64_t>;
using Amounts = std::vector<double>;

// Independent reference: every finishing order, weighted by its Malmuth-Harville
// probability (chip share of the players left, uniform once no chips remain).
Amounts equities_over_all_orders(const Stacks& stacks, const Amounts& payouts) {
  Amounts equities(stacks.size(), 0.0);
  std::vector<std::size_t> order(stacks.size());
  std::iota(order.begin(), order.end(), 0);
  do {
    double probability = 1.0;
    // Counting the chips left in 64 bits keeps the zero test exact, where the bubble-factor
    // reference uses doubles.
    std::uint64_t left = std::accumulate(stacks.begin(), stacks.end(), std::uint64_t{0});
    for (std::size_t place = 0; place < order.size(); ++place) {
      const std::uint64_t stack = stacks[order[place]];
      probability *= left == 0 ? 1.0 / static_cast<double>(order.size() - place)
                               : static_cast<double>(stack) / static_cast<double>(left);
      left -= stack;
    }
    // Only places that are both filled and paid add equity: with 2 players and 3 payouts, the
    // third payout is ignored.
    for (std::size_t place = 0; place < std::min(order.size(), payouts.size()); ++place) {
      equities[order[place]] += probability * payouts[place];
    }
  } while (std::next_permutation(order.begin(), order.end()));
  return equities;
}

// The textbook recursion, one memo for the whole computation.
Amounts equities_by_recursion(const Stacks& stacks, const Amounts& payouts) {
  Amounts equities(stacks.size(), 0.0);
  FinishProbabilityMemo memo;
  // Bit i set means player i is still unplaced; n players give the n low bits, and 0 players give
  // an empty mask.
  const std::uint64_t everyone = (std::uint64_t{1} << stacks.size()) - 1;
  for (std::size_t player = 0; player < stacks.size(); ++player) {
    // Places count from 1, so the payout index is place - 1.
    for (std::size_t place = 1; place <= std::min(stacks.size(), payouts.size()); ++place) {
      equities[player] +=
          icm_finish_probability(player, place, everyone, stacks, memo) * payouts[place - 1];
    }
  }
  return equities;
}

void expect_near_all(const Amounts& actual, const Amounts& expected, double tolerance) {
  ASSERT_EQ(actual.size(), expected.size());
  for (std::size_t i = 0; i < actual.size(); ++i) {
    EXPECT_NEAR(actual[i], expected[i], tolerance) << "player " << i;
  }
}

struct ExactCase {
  const char* name;
  Stacks stacks;
  Amounts payouts;
  Amounts expected;
};

TEST(ExactIcm, KnownTablesGiveTheirEquities) {
  // With two players, the first finishes first with chance 3000/4000 = 0.75, so 0.75 * 0.65 + 0.25
  // * 0.35 = 0.575; with 100, 0, 0 the leader is first for sure and each empty stack takes second
  // or third at 0.5, giving 0.15 + 0.1 = 0.25.
  const std::vector<ExactCase> cases = {
      {"two players, two places", {3000, 1000}, {0.65, 0.35}, {0.575, 0.425}},
      {"one paid place is chip share", {500, 300, 200}, {1.0}, {0.5, 0.3, 0.2}},
      {"only empty stacks share the places", {0, 0}, {1.0}, {0.5, 0.5}},
      {"chip leader wins, empty stacks split the rest",
       {100, 0, 0},
       {0.5, 0.3, 0.2},
       {0.5, 0.25, 0.25}},
      {"places beyond the players are not paid", {3000, 1000}, {0.65, 0.35, 0.2}, {0.575, 0.425}},
      {"no payouts pay nothing", {10, 20, 30}, {}, {0.0, 0.0, 0.0}},
      {"no players", {}, {1.0}, {}},
      {"equal stacks split evenly", {7, 7, 7, 7}, {40, 30, 20, 10}, {25, 25, 25, 25}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto equities = icm_equities_exact(c.stacks, c.payouts);
    ASSERT_TRUE(equities.ok()) << equities.error().message;
    expect_near_all(*equities, c.expected, 1e-12);
  }
}

TEST(ExactIcm, AgreesWithEveryFinishingOrderAndWithTheRecursion) {
  std::mt19937_64 random(12345);
  for (int trial = 0; trial < 40; ++trial) {
    const std::size_t players = 1 + trial % 7;
    Stacks stacks(players);
    // About one stack in five is empty, to exercise the zero-chip rule.
    for (auto& stack : stacks) stack = random() % 5 == 0 ? 0 : 1 + random() % 20'000;
    // Up to two more payouts than players, so that unfilled places are exercised.
    Amounts payouts(1 + random() % (players + 2));
    // Payouts run from -100 to 899, negatives included, so nothing relies on positive prizes.
    for (auto& payout : payouts) payout = static_cast<double>(random() % 1000) - 100.0;
    SCOPED_TRACE(trial);
    auto equities = icm_equities_exact(stacks, payouts);
    ASSERT_TRUE(equities.ok());
    expect_near_all(*equities, equities_over_all_orders(stacks, payouts), 1e-9);
    // The recursion, with one memo across all players and places, must agree with the exact method
    // too.
    expect_near_all(equities_by_recursion(stacks, payouts), *equities, 1e-9);
  }
}

TEST(ExactIcm, NinePlayerTableMatchesTheRecursionAndPaysOutEveryPlace) {
  const Stacks stacks = {12'000, 8'500, 30'100, 2'200, 0, 15'000, 9'999, 41'000, 600};
  const Amounts payouts = {0.3, 0.2, 0.15, 0.1, 0.08, 0.07, 0.05, 0.03, 0.02};
  auto equities = icm_equities_exact(stacks, payouts);
  ASSERT_TRUE(equities.ok());
  expect_near_all(*equities, equities_by_recursion(stacks, payouts), 1e-12);
  // The payouts sum to 1 and all nine places are filled, so the equities must sum to 1.
  EXPECT_NEAR(std::accumulate(equities->begin(), equities->end(), 0.0), 1.0, 1e-12);
  // The empty stack finishes last whenever anyone has chips.
  EXPECT_NEAR((*equities)[4], 0.02, 1e-15);
}

TEST(ExactIcm, FinishProbabilityOfUnreachablePlacesIsZero) {
  const Stacks stacks = {0, 0, 5};
  FinishProbabilityMemo memo;
  EXPECT_EQ(icm_finish_probability(0, 3, 0b001, stacks, memo), 0.0);  // one player, third place
  EXPECT_EQ(icm_finish_probability(0, 0, 0b111, stacks, memo), 0.0);  // places count from 1
  EXPECT_EQ(icm_finish_probability(1, 1, 0b101, stacks, memo), 0.0);  // already placed
  EXPECT_EQ(icm_finish_probability(3, 1, 0b111, stacks, memo), 0.0);  // no such player
  // Both players left have empty stacks, so second place goes to either with chance 0.5.
  EXPECT_EQ(icm_finish_probability(0, 2, 0b011, stacks, memo), 0.5);
}

TEST(ExactIcm, RefusesWhatItCannotPrice) {
  struct Refusal {
    Stacks stacks;
    Amounts payouts;
    const char* message;
  };
  // The same message at 5000 players shows that the count is reported as given.
  const std::vector<Refusal> refusals = {
      {Stacks(10, 100), {1.0}, "The exact ICM method supports at most 9 players, got 10"},
      {Stacks(5000, 1), {1.0}, "The exact ICM method supports at most 9 players, got 5000"},
      {{UINT64_MAX, 1}, {1.0}, "ICM stacks total more chips than a 64-bit chip count can hold"},
      {{10, 20}, {0.5, NAN}, "ICM payout for place 2 is not a finite number"},
      {{10, 20}, {INFINITY}, "ICM payout for place 1 is not a finite number"},
  };
  for (const auto& refusal : refusals) {
    auto equities = icm_equities_exact(refusal.stacks, refusal.payouts);
    ASSERT_FALSE(equities.ok());
    EXPECT_EQ(equities.error().message, refusal.message);
  }
  FinishProbabilityMemo memo;
  // Past nine players, the lower-level function throws InvariantError rather than returning an
  // error.
  EXPECT_THROW((void)icm_finish_probability(0, 1, 1, Stacks(10, 1), memo), InvariantError);
}

TEST(ExactIcm, StacksNearTheChipLimitStillPrice) {
  // UINT64_MAX / 2 twice is UINT64_MAX - 1, just under the limit, so these stacks are priced
  // rather than refused.
  const Stacks stacks = {UINT64_MAX / 2, UINT64_MAX / 2};
  auto equities = icm_equities_exact(stacks, Amounts{1.0});
  ASSERT_TRUE(equities.ok());
  expect_near_all(*equities, {0.5, 0.5}, 1e-15);
}

}  // namespace
}  // namespace veltraxin::icm
