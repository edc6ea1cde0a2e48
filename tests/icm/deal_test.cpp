/*
 * Tests compute_deal, which splits a prize pool three ways: by ICM equity, by chip share, and as a
 * blend of the two weighted by blend_alpha. One test checks a published ICM example, then a range
 * of alphas on a fixed 6000/3000/1000 table, then an empty prize list and its JSON text. The other
 * test checks the error message for each input that cannot be split.
 */
#include "icm/deal.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace veltraxin::icm {
namespace {

void expect_near_all(const std::vector<double>& actual, const std::vector<double>& expected,
                     double tolerance, const std::string& what) {
  ASSERT_EQ(actual.size(), expected.size()) << what;
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_NEAR(actual[i], expected[i], tolerance) << what << " [" << i << "]";
  }
}

TEST(Deal, IcmChipChopAndBlend) {
  // The published worked example.
  auto published = compute_deal({{5000, 3000, 2000}, {900, 400, 200}, 0.0});
  ASSERT_TRUE(published.ok());
  expect_near_all(published->icm, {617.8571, 485.0000, 397.1429}, 1e-4, "published icm");

  const std::vector<double> icm = {41.23809523809524, 33.833333333333336, 24.928571428571427};
  // Chip chop of a pool of 100: 6000 of 10000 chips is 60.
  const std::vector<double> chop = {60, 30, 10};
  struct Case {
    double alpha;
    double used;
    std::vector<double> blend;
  };
  // Blend is alpha * icm + (1 - alpha) * chop, so at 0.5 it is 41.238 / 2 + 60 / 2 = 50.619;
  // alphas outside [0, 1] are clamped, as the reported blend_alpha shows.
  const std::vector<Case> cases{
      {0.5, 0.5, {50.61904761904762, 31.916666666666668, 17.464285714285715}},
      {0.0, 0.0, chop},
      {1.0, 1.0, icm},
      {2.5, 1.0, icm},
      {-0.5, 0.0, chop},
  };
  for (const Case& c : cases) {
    const std::string what = "alpha " + std::to_string(c.alpha);
    auto deal = compute_deal({{6000, 3000, 1000}, {50, 30, 20}, c.alpha});
    ASSERT_TRUE(deal.ok()) << what;
    expect_near_all(deal->icm, icm, 1e-9, what);
    expect_near_all(deal->chip_chop, chop, 1e-9, what);
    expect_near_all(deal->blend, c.blend, 1e-9, what);
    // total_pool is the sum of the payouts, 50 + 30 + 20.
    EXPECT_EQ(deal->total_pool, 100.0) << what;
    EXPECT_EQ(deal->blend_alpha, c.used) << what;
  }

  auto no_prizes = compute_deal({{6000, 3000, 1000}, {}, 0.5});
  ASSERT_TRUE(no_prizes.ok());
  EXPECT_EQ(no_prizes->total_pool, 0.0);
  expect_near_all(no_prizes->chip_chop, {0, 0, 0}, 0.0, "no prizes");
  expect_near_all(no_prizes->icm, {0, 0, 0}, 0.0, "no prizes");
  // Written as the page reads it: no sign on an empty pool or its shares.
  EXPECT_EQ(json::to_text(*no_prizes),
            R"({"icm":[0.0,0.0,0.0],"chip_chop":[0.0,0.0,0.0],"blend":[0.0,0.0,0.0],)"
            R"("total_pool":0.0,"blend_alpha":0.5})");
}

TEST(Deal, RefusesWhatCannotBeSplit) {
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
  struct Case {
    DealInput input;
    std::string error;
  };
  // A table whose stacks are all zero is refused here, whereas exact ICM splits empty stacks
  // evenly; payout places in the messages count from 1.
  const std::vector<Case> cases{
      {{{}, {50, 30}, 0.5}, "deal needs at least one player"},
      {{{0, 0}, {50, 30}, 0.5}, "total chips is zero"},
      {{{kMax, kMax}, {50, 30}, 0.5},
       "ICM stacks total more chips than a 64-bit chip count can hold"},
      {{std::vector<std::uint64_t>(1001, 10), {50, 30}, 0.5},
       "ICM supports at most 1000 players, got 1001"},
      {{{10, 20}, {std::numeric_limits<double>::quiet_NaN()}, 0.5},
       "ICM payout for place 1 is not a finite number"},
  };
  for (const Case& c : cases) {
    auto deal = compute_deal(c.input);
    ASSERT_FALSE(deal.ok()) << c.error;
    EXPECT_EQ(deal.error().message, c.error);
  }
}

}  // namespace
}  // namespace veltraxin::icm
