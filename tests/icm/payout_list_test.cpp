/*
 * Tests the payout list helpers. Rescaling makes fractions sum to one and leaves empty and
 * all-zero lists unchanged. The order check flags a list in which some place pays more than the
 * place above it.
 */
#include "icm/payout_list.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace veltraxin::icm {
namespace {

TEST(PayoutList, RescalesFractionsToSumOne) {
  struct Case {
    std::vector<double> payouts_pct;
    std::vector<double> expected;
  };
  const std::vector<Case> cases = {
      {{1.0}, {1.0}},
      {{}, {}},
      {{0.5, 0.25}, {0.5 / 0.75, 0.25 / 0.75}},
      {{0.0, 0.0}, {0.0, 0.0}},
      {{0.2, 0.3, 0.5}, {0.2, 0.3, 0.5}},
  };
  for (const auto& c : cases) {
    std::vector<double> payouts = c.payouts_pct;
    normalise_payout_percentages(payouts);
    ASSERT_EQ(payouts.size(), c.expected.size());
    for (std::size_t i = 0; i < payouts.size(); ++i) EXPECT_NEAR(payouts[i], c.expected[i], 1e-15);
  }
}

TEST(PayoutList, OutOfOrderWhenAPlacePaysMoreThanTheOneAbove) {
  struct Case {
    std::vector<double> payouts;
    bool rises;
  };
  const std::vector<Case> cases = {
      {{0.5, 0.3, 0.3}, false}, {{0.3, 0.5}, true},           {{1.0}, false}, {{}, false},
      {{0.5, NAN}, true},       {{0.6, 0.3, 0.1, 0.2}, true},
  };
  // Equal neighbours such as 0.3 and 0.3 are in order, so only a strict rise counts, and a NaN
  // also counts as out of order.
  for (const auto& c : cases) EXPECT_EQ(payouts_out_of_order(c.payouts), c.rises);
}

}  // namespace
}  // namespace veltraxin::icm
