/*
 * Tests the sampled ICM estimator and the chip lottery. The lottery is checked ticket by ticket
 * against a plain walk over the stacks while players are removed one at a time, and it must
 * restore its full total on reset. The estimator is checked for reproducibility across seeds and
 * thread counts, for closeness to exact equities and for paying out every place. Further tests
 * cover degenerate inputs, the limits on field size and chip total, and how the default seed is
 * built.
 */
#include "icm/monte_carlo_icm.h"

#include <gtest/gtest.h>
#include <tbb/task_arena.h>

#include <cmath>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "icm/chip_lottery.h"
#include "icm/exact_icm.h"

namespace veltraxin::icm {
namespace {

using Stacks = std::vector<std::uint64_t>;
using Amounts = std::vector<double>;

// The plain walk the lottery replaces: players in index order, empty ones
// taking no tickets.
std::size_t holder_by_walk(const Stacks& chips, std::uint64_t ticket) {
  // Ticket t belongs to the first player whose running chip total exceeds t. With stacks {3, 0,
  // 2}, tickets 0–2 go to player 0 and tickets 3–4 to player 2, and the empty player takes none.
  // The loop has no bound, so the ticket must be below the total chips.
  for (std::size_t player = 0;; ++player) {
    if (ticket < chips[player]) return player;
    ticket -= chips[player];
  }
}

TEST(ChipLottery, PicksTheSamePlayerAsAWalkOverThePlayers) {
  std::mt19937_64 random(7);
  for (int trial = 0; trial < 30; ++trial) {
    Stacks chips(1 + trial % 13);
    // About a third of the stacks are zero, and the rest range from 0 to 8, so empty players and
    // tied stacks are common.
    for (auto& stack : chips) stack = random() % 3 == 0 ? 0 : random() % 9;
    ChipLottery lottery(chips);
    // Kept untouched so that reset_to can be checked to restore the full total once every player
    // has been removed.
    const ChipLottery full(chips);
    // Place players one by one, checking every ticket at every stage.
    while (lottery.remaining_chips() > 0) {
      ASSERT_EQ(lottery.remaining_chips(), std::accumulate(chips.begin(), chips.end(), 0ull));
      for (std::uint64_t ticket = 0; ticket < lottery.remaining_chips(); ++ticket) {
        ASSERT_EQ(lottery.holder_of(ticket), holder_by_walk(chips, ticket)) << "ticket " << ticket;
      }
      // A random ticket picks the next player to place. Zeroing that player's chips keeps the
      // walk's view in step with the lottery.
      const std::size_t placed = lottery.holder_of(random() % lottery.remaining_chips());
      lottery.remove(placed);
      chips[placed] = 0;
    }
    lottery.reset_to(full);
    EXPECT_EQ(lottery.remaining_chips(), full.remaining_chips());
  }
}

TEST(MonteCarloIcm, SameSeedGivesTheSameEquitiesWhateverTheThreads) {
  const Stacks stacks = {5000, 3000, 2000, 1500, 800, 12'000, 400, 7000, 2500, 6100, 900};
  const Amounts payouts = {50, 30, 20};
  auto first = icm_equities_monte_carlo(stacks, payouts, 50'000);
  auto again = icm_equities_monte_carlo(stacks, payouts, 50'000, kDefaultSeed);
  ASSERT_TRUE(first.ok() && again.ok());
  EXPECT_EQ(*first, *again);

  // The {} in the seed position must mean the default seed, because the single-thread result has
  // to equal the parallel run. This shows that splitting the samples across threads does not
  // change the estimate.
  tbb::task_arena one_thread(1);
  Amounts single(stacks.size());
  one_thread.execute([&] {
    ASSERT_TRUE(icm_equities_monte_carlo_into(stacks, payouts, 50'000, {}, single).ok());
  });
  EXPECT_EQ(*first, single);

  auto other_seed = icm_equities_monte_carlo(stacks, payouts, 50'000, 42);
  ASSERT_TRUE(other_seed.ok());
  // A different seed must change at least one estimate.
  EXPECT_NE(*first, *other_seed);
}

TEST(MonteCarloIcm, EstimatesTheExactEquitiesWithinSamplingError) {
  struct Table {
    Stacks stacks;
    Amounts payouts;
  };
  // Prizes sum to at most 1, so one player's estimate has a standard error
  // below 0.5 / sqrt(50,000) = 0.0022; 0.01 is over four of them.
  const std::vector<Table> tables = {
      {{3000, 1000}, {0.65, 0.35}},
      {{500, 300, 200}, {1.0}},
      {{100, 1, 40}, {0.5, 0.3, 0.2}},
      {{60, 40}, {0.5, 0.3, 0.2}},
      {{12'000, 8'500, 30'100, 2'200, 1, 15'000, 9'999, 41'000, 600},
       {0.3, 0.2, 0.15, 0.1, 0.08, 0.07, 0.05, 0.03, 0.02}},
  };
  // The tables cover heads-up play, winner-take-all, a one-chip stack, more places than players,
  // and nine players with a one-chip stack.
  for (const auto& table : tables) {
    auto exact = icm_equities_exact(table.stacks, table.payouts);
    auto sampled = icm_equities_monte_carlo(table.stacks, table.payouts, 50'000);
    ASSERT_TRUE(exact.ok() && sampled.ok());
    for (std::size_t i = 0; i < exact->size(); ++i) {
      EXPECT_NEAR((*sampled)[i], (*exact)[i], 0.01) << "player " << i;
    }
  }
}

TEST(MonteCarloIcm, EverySamplePaysEveryPlaceWhileChipsRemain) {
  const Stacks stacks = {10, 0, 250, 3, 77, 0, 1000, 45, 5, 9, 300, 12};
  const Amounts payouts = {0.4, 0.25, 0.15, 0.1, 0.06, 0.04};
  auto equities = icm_equities_monte_carlo(stacks, payouts, 20'000, 3);
  ASSERT_TRUE(equities.ok());
  // Every sample pays all six places, so the estimates must add up to the payout total of 1, up to
  // rounding.
  EXPECT_NEAR(std::accumulate(equities->begin(), equities->end(), 0.0), 1.0, 1e-12);
  // Empty stacks are never drawn while seven players still have chips.
  EXPECT_EQ((*equities)[1], 0.0);
  EXPECT_EQ((*equities)[5], 0.0);
}

TEST(MonteCarloIcm, DegenerateInputsGiveZerosOrNothing) {
  struct Case {
    const char* name;
    Stacks stacks;
    Amounts payouts;
    std::uint32_t samples;
    Amounts expected;
  };
  // Empty stacks collect nothing even when places go unpaid, so {100, 0, 0} pays only the first
  // prize. A lone player takes first place and later places go unpaid.
  const std::vector<Case> cases = {
      {"only empty stacks: nobody is drawn", {0, 0}, {1.0}, 50'000, {0.0, 0.0}},
      {"empty stacks left over are not paid", {100, 0, 0}, {0.5, 0.3, 0.2}, 50'000, {0.5, 0, 0}},
      {"no players", {}, {1.0}, 50'000, {}},
      {"no payouts", {5, 5}, {}, 50'000, {0.0, 0.0}},
      {"no samples", {5, 5}, {1.0}, 0, {0.0, 0.0}},
      {"a lone player takes first place", {5}, {0.75, 0.25}, 3, {0.75}},
  };
  for (const auto& c : cases) {
    auto equities = icm_equities_monte_carlo(c.stacks, c.payouts, c.samples);
    ASSERT_TRUE(equities.ok()) << c.name;
    EXPECT_EQ(*equities, c.expected) << c.name;
  }
}

TEST(MonteCarloIcm, RefusesFieldsAndTotalsItCannotPrice) {
  // UINT64_MAX − 5 + 3 + 3 exceeds the 64-bit maximum by exactly one, the smallest overflow.
  auto too_many = icm_equities_monte_carlo(Stacks(kMaxPlayers + 1, 10), Amounts{1.0}, 10);
  ASSERT_FALSE(too_many.ok());
  EXPECT_EQ(too_many.error().message, "ICM supports at most 1000 players, got 1001");
  auto overflow = icm_equities_monte_carlo(Stacks{UINT64_MAX - 5, 3, 3}, Amounts{1.0}, 10);
  ASSERT_FALSE(overflow.ok());
  EXPECT_EQ(overflow.error().message,
            "ICM stacks total more chips than a 64-bit chip count can hold");
}

TEST(MonteCarloIcm, DefaultSeedSpellsVeltraxi) {
  std::uint64_t seed = 0;
  // Packs the eight letters into a 64-bit value with the first letter in the top byte, and the
  // default seed must equal it.
  for (char letter : std::string("VELTRAXI")) seed = seed << 8 | static_cast<unsigned char>(letter);
  EXPECT_EQ(kDefaultSeed, seed);
}

}  // namespace
}  // namespace veltraxin::icm
