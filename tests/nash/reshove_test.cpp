/*
 * Exercises the heads-up reshove solver end to end. It covers config validation and the order its
 * checks run in, the equilibrium found with and without an opener range, and how the called
 * fraction is weighted by combos. It also covers the payoffs fed to the solver, both in big blinds
 * and under ICM, and the top-fraction range builder. Solving goes through the helper below, which
 * first turns a config into outcome payoffs and then solves against an equity matrix. Class index
 * 0 is AA and the last index is 22.
 */
#include "nash/reshove.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>

#include "icm/exact_icm.h"
#include "nash/hand_classes.h"
#include "support/nash_matrices.h"

namespace veltraxin::nash {
namespace {

// Dereferences the outcome result directly, so it expects a config that already passes validation.
ReshoveResult solve(const ReshoveConfig& config, const EquityMatrix& matrix) {
  auto outcomes = reshove_outcomes(config);
  return solve_reshove_equilibrium(config, *outcomes, matrix);
}

// Starts from 169 zeros and sets only the listed class indexes, so unlisted classes are outside
// the opener's range; a repeated index keeps its last weight.
std::vector<double> range_of(std::initializer_list<std::pair<std::size_t, double>> entries) {
  std::vector<double> range(kClassCount, 0.0);
  for (const auto& [index, weight] : entries) range[index] = weight;
  return range;
}

// Each case runs alone and expects exactly one message, so when several fields are bad the message
// shows which check wins. The last case has a 1.0 open, a 10-entry range and a big-blind index of
// 3 for three stacks, yet it reports the open-size error, so the open check precedes both the
// range-length and ICM checks. An empty opener range passes.
TEST(Reshove, ConfigChecksInOrder) {
  // Three stacks with a big-blind index of 3, one past the last seat, to trigger the ICM index
  // check.
  const NashIcmContext three_stacks{{100, 200, 300}, {60, 40}, 0, 3, 10.0};
  const std::vector<double> full(kClassCount, 1.0);
  struct Case {
    ReshoveConfig config;
    std::string error;
  };
  // Both bounds are strict: an open of exactly 1.0 or exactly the 20 bb stack is rejected, while
  // 1.01 passes.
  const std::string open_error = "open_to_bb must satisfy 1.0 < open_to_bb < eff_stack_bb";
  const std::vector<Case> cases{
      {{20, 2.5, 0, full, std::nullopt}, ""},
      {{20, 1.01, 0, full, std::nullopt}, ""},
      {{20, 2.5, 0, {}, std::nullopt}, ""},  // no opener range
      {{0, 2.5, 0, full, std::nullopt}, "eff_stack_bb must be positive"},
      {{20, 1.0, 0, full, std::nullopt}, open_error},
      {{20, 20, 0, full, std::nullopt}, open_error},
      {{20, 25, 0, full, std::nullopt}, open_error},
      {{20, 2.5, 0, std::vector<double>(168, 1.0), std::nullopt},
       "opener_range must have 169 entries (one per hand class), got 168"},
      {{20, 2.5, 0, std::vector<double>(170, 1.0), std::nullopt},
       "opener_range must have 169 entries (one per hand class), got 170"},
      {{20, 2.5, 0, full, three_stacks}, "icm.bb_index 3 out of range (stacks.len() = 3)"},
      {{20, 1.0, 0, std::vector<double>(10), three_stacks}, open_error},
  };
  for (const auto& c : cases) {
    const Status checked = check_reshove_config(c.config);
    // A passing config maps to the empty string, so one comparison covers both accepted and
    // rejected cases.
    EXPECT_EQ(checked.ok() ? "" : checked.error().message, c.error);
  }
}

TEST(Reshove, WithoutAnOpenerRangeEverythingReshovesAndNothingCalls) {
  const ReshoveResult result =
      solve(ReshoveConfig{20, 2.5, 0, {}, std::nullopt}, testing::sampled_equity_matrix(100));
  // One strategy row per hand class, in class-index order from AA down to 22.
  ASSERT_EQ(result.strategies.size(), kClassCount);
  EXPECT_EQ(result.strategies.front().label, "AA");
  EXPECT_EQ(result.strategies.back().label, "22");
  for (const auto& row : result.strategies) {
    EXPECT_EQ(row.resteal_freq, 1.0) << row.label;
    EXPECT_EQ(row.calloff_freq, 0.0) << row.label;
  }
  EXPECT_EQ(result.resteal_fraction, 1.0);
  EXPECT_EQ(result.calloff_fraction, 0.0);
  // The opener's strong classes would gain by calling, so the residual stays
  // above the target until the update cap.
  EXPECT_EQ(result.iterations, 5000u);
  // The converged flag follows the residual, which here stays above the 1e-4 target.
  EXPECT_FALSE(result.converged);
  EXPECT_GT(result.residual, 1e-4);
}

TEST(Reshove, OnlyClassesOfTheOpenerRangeCall) {
  // The opener holds AA, KK and half of AKs: AA and KK call any reshove.
  const std::vector<double> range = range_of({{0, 1.0}, {25, 1.0}, {1, 0.5}});
  const ReshoveResult result =
      solve(ReshoveConfig{20, 2.5, 0, range, std::nullopt}, testing::sampled_equity_matrix(100));
  // Combo counts per class (AA 6, AKs 4, as the flat-matrix case below relies on) weight each
  // class's call frequency.
  const auto& w = class_combo_weights();
  double called = 0.0;
  for (std::size_t i = 0; i < kClassCount; ++i) {
    // Classes with zero weight in the opener's range must never call, whatever their strength.
    if (range[i] == 0.0) {
      EXPECT_EQ(result.strategies[i].calloff_freq, 0.0) << i;
    }
    // The numerator sums full class weights, while the denominator 6 + 6 + 2 = 14 is the range's
    // own combo count: AA and KK whole plus half of AKs.
    called += w[i] * result.strategies[i].calloff_freq;
  }
  EXPECT_GT(result.strategies[0].calloff_freq, 0.9);
  // Half of AKs counts 2 of its 4 combos in the range, but calls in full.
  EXPECT_DOUBLE_EQ(result.calloff_fraction, called / (6 + 6 + 2));
}

// With weights of only 0 or 1, the called fraction is called combos over combos in the range; six
// classes are listed, including the last index 168.
TEST(Reshove, CalledShareOfAZeroOrOneRange) {
  const std::vector<double> range = range_of({{0, 1}, {1, 1}, {2, 1}, {25, 1}, {168, 1}, {100, 1}});
  const ReshoveResult result =
      solve(ReshoveConfig{12, 2.2, 0.2, range, std::nullopt}, testing::sampled_equity_matrix(100));
  const auto& w = class_combo_weights();
  double in_range = 0.0, called = 0.0;
  for (std::size_t i = 0; i < kClassCount; ++i) {
    in_range += w[i] * range[i];
    called += w[i] * result.strategies[i].calloff_freq;
  }
  EXPECT_DOUBLE_EQ(result.calloff_fraction, called / in_range);
  EXPECT_GE(result.iterations, 1u);
  // converged must agree exactly with the residual being under 1e-4, whether or not this spot
  // reaches it.
  EXPECT_EQ(result.converged, result.residual < 1e-4);
}

TEST(Reshove, OutcomesInBigBlindsAndUnderIcmWithTheSeatsExchanged) {
  const auto chips = *reshove_outcomes(ReshoveConfig{20, 2.5, 1, {}, std::nullopt});
  // In big blinds an all-in pays 40 to the winner and 0 to the loser, twice the 20 bb stack, and
  // a_steal plus b_fold also add up to 40.
  EXPECT_EQ(chips.a_fold, 18.5);
  EXPECT_EQ(chips.a_steal, 23.0);
  EXPECT_EQ(chips.a_win, 40.0);
  EXPECT_EQ(chips.a_lose, 0.0);
  EXPECT_EQ(chips.b_fold, 17.0);
  EXPECT_EQ(chips.b_win, 40.0);
  EXPECT_EQ(chips.b_lose, 0.0);

  // The opener B at seat 1 (sb_index), the reshover A at seat 2 (bb_index).
  const NashIcmContext icm{{400, 300, 200}, {70, 30}, 1, 2, 10.0};
  const auto v = reshove_outcomes(ReshoveConfig{20, 2.5, 0, {}, icm});
  ASSERT_TRUE(v.ok()) << v.error().message;
  // Recomputes exact ICM with seat 0 fixed at 400 chips, B's chips at seat 1 and A's at seat 2,
  // and returns A's equity first; every split checked below totals 400 chips.
  auto seats = [&](std::uint64_t a_chips, std::uint64_t b_chips) {
    const auto exact = *icm::icm_equities_exact(std::vector<std::uint64_t>{400, b_chips, a_chips},
                                                icm.payouts);
    return std::make_pair(exact[2], exact[1]);
  };
  EXPECT_DOUBLE_EQ(v->a_fold, seats(190, 210).first);
  EXPECT_DOUBLE_EQ(v->a_steal, seats(225, 175).first);
  EXPECT_DOUBLE_EQ(v->b_fold, seats(225, 175).second);
  EXPECT_DOUBLE_EQ(v->a_win, seats(400, 0).first);
  EXPECT_DOUBLE_EQ(v->b_lose, seats(400, 0).second);
  EXPECT_DOUBLE_EQ(v->a_lose, seats(0, 400).first);
  EXPECT_DOUBLE_EQ(v->b_win, seats(0, 400).second);
}

TEST(TopFractionRange, TakesClassesByMeanEquityUntilTheTargetIsReached) {
  // On a flat matrix every class is equally strong, so classes are taken in
  // index order: AA (6 combos), AKs (4), AKo (12), ...
  const EquityMatrix flat = testing::flat_equity_matrix();
  // Counts entries equal to exactly 1.0, so taken classes must hold 1.0 and all others something
  // else.
  auto taken = [](const std::vector<double>& range) {
    return static_cast<std::size_t>(std::count(range.begin(), range.end(), 1.0));
  };
  struct Case {
    double frac;
    std::size_t classes;
  };
  // Targets are combos out of 1326, and a class is added while the combos already taken fall short
  // of the target. So 5.9 stops after AA's 6, 6.1 adds AKs to reach 10, 9.9 stops there and 10.1
  // adds a third class. Zero and negative targets give no classes, and targets of 1 or more give
  // all 169.
  const std::vector<Case> cases{
      {0.0, 0}, {-1.0, 0}, {0.004, 1}, {5.9 / 1326, 1}, {6.1 / 1326, 2}, {9.9 / 1326, 2},
      {10.1 / 1326, 3},
      {1.0, 169}, {2.0, 169},
  };
  for (const auto& c : cases) {
    const std::vector<double> range = nash_top_fraction_range(c.frac, flat);
    ASSERT_EQ(range.size(), kClassCount);
    EXPECT_EQ(taken(range), c.classes) << c.frac;
    for (std::size_t i = 0; i < c.classes; ++i) EXPECT_EQ(range[i], 1.0) << c.frac;
  }

  // On a sampled matrix the strongest class, aces, comes first.
  const EquityMatrix& sampled = testing::sampled_equity_matrix(100);
  // 0.004 of 1326 combos is about 5.3, below AA's 6, so aces alone fill the target.
  const std::vector<double> aces = nash_top_fraction_range(0.004, sampled);
  EXPECT_EQ(aces[0], 1.0);
  EXPECT_EQ(taken(aces), 1u);
  const auto keys = collect_class_strength_keys(sampled);
  // The strongest strength key must belong to class 0, matching the order the range builder takes
  // classes in.
  const auto strongest = std::max_element(keys.begin(), keys.end(), [](auto& a, auto& b) {
    return a.strength < b.strength;
  });
  EXPECT_EQ(strongest->index, 0u);
}

}  // namespace
}  // namespace veltraxin::nash
