/*
 * Checks the entry point for ICM equities. Tables of up to nine players are priced exactly with
 * the Malmuth–Harville method, and tables of ten or more with a seeded Monte Carlo run of 50,000
 * samples. Asking for a single player's equity must give that player's entry in the whole-table
 * result. The file also pins the error messages for chip totals that overflow 64 bits, for
 * out-of-range player indices and for non-finite payouts.
 */
#include "icm/icm_equities.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "icm/exact_icm.h"
#include "icm/monte_carlo_icm.h"

namespace veltraxin::icm {
namespace {

using Stacks = std::vector<std::uint64_t>;
using Amounts = std::vector<double>;

// Builds a table whose stacks rise by 137 from 1000, so three players get 1000, 1137 and 1274, and
// no two stacks are equal.
Stacks table_of(std::size_t players) {
  Stacks stacks(players);
  for (std::size_t i = 0; i < players; ++i) stacks[i] = 1000 + 137 * i;
  return stacks;
}

TEST(IcmEquities, ExactUpToNinePlayersSampledFromTen) {
  const Amounts payouts = {0.5, 0.3, 0.2};

  // An empty input is not an error: it yields an empty equity list, the exact method and no
  // iteration count.
  auto none = compute_icm_equities(IcmInput{});
  ASSERT_TRUE(none.ok());
  EXPECT_EQ(*none, (IcmEquitiesResult{{}, IcmMethod::malmuth_harville, std::nullopt}));

  auto nine = compute_icm_equities(IcmInput{table_of(9), payouts});
  ASSERT_TRUE(nine.ok());
  EXPECT_EQ(nine->method, IcmMethod::malmuth_harville);
  EXPECT_EQ(nine->mc_iterations, std::nullopt);
  EXPECT_EQ(nine->dollar_equities, *icm_equities_exact(table_of(9), payouts));

  // Ten players crosses over to sampling. The result must equal a direct Monte Carlo call with
  // 50,000 iterations and the default seed, and repeating the call must reproduce it bit for bit.
  auto ten = compute_icm_equities(IcmInput{table_of(10), payouts});
  ASSERT_TRUE(ten.ok());
  EXPECT_EQ(ten->method, IcmMethod::monte_carlo);
  EXPECT_EQ(ten->mc_iterations, 50'000u);
  EXPECT_EQ(ten->dollar_equities,
            *icm_equities_monte_carlo(table_of(10), payouts, 50'000, kDefaultSeed));
  EXPECT_EQ(*compute_icm_equities(IcmInput{table_of(10), payouts}), *ten);
}

TEST(IcmEquities, OnePlayersEquityIsItsEntryOfTheTable) {
  const Amounts payouts = {0.5, 0.3, 0.2};
  for (std::size_t players : {3u, 9u, 12u}) {
    const Stacks stacks = table_of(players);
    auto all = icm_equities(stacks, payouts);
    ASSERT_TRUE(all.ok());
    for (std::size_t player = 0; player < players; ++player) {
      EXPECT_EQ(*hero_icm_equity(stacks, payouts, player), (*all)[player]);
      EXPECT_EQ(*decision_icm_equity(stacks, payouts, player), (*all)[player]);
    }
  }
  // Index 3 on a three-player table is one past the end, and the message names both the index and
  // the table size.
  auto outside = hero_icm_equity(table_of(3), payouts, 3);
  ASSERT_FALSE(outside.ok());
  EXPECT_EQ(outside.error().message, "ICM player index 3 is outside the 3 stacks");
}

TEST(IcmEquities, BadInputIsRefusedWithItsReason) {
  // Two maximal stacks sum past 2^64 − 1, so the input is refused before any pricing.
  auto overflow = compute_icm_equities(IcmInput{{UINT64_MAX, UINT64_MAX}, {1.0}});
  ASSERT_FALSE(overflow.ok());
  EXPECT_EQ(overflow.error().message,
            "ICM stacks total more chips than a 64-bit chip count can hold");
  // The NaN sits in the second payout and is reported by its place counted from 1.
  auto not_a_number = hero_icm_equity(table_of(12), Amounts{1.0, NAN}, 0);
  ASSERT_FALSE(not_a_number.ok());
  EXPECT_EQ(not_a_number.error().message, "ICM payout for place 2 is not a finite number");
}

}  // namespace
}  // namespace veltraxin::icm
