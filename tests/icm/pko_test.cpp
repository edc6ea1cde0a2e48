/*
 * Tests the progressive knockout decision, which weighs the ICM value of calling and folding
 * together with immediate and future bounty value. Future bounty value is simulated and cached,
 * and the simulation is checked against an exact recursion over every order of busts and
 * eliminators. Other tests fix the priority of the skip reasons, show that positive bounties are
 * needed before any simulation runs, and show that overflowing or oversized tables are errors
 * rather than skips.
 */
#include "icm/pko.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "support/harville_reference.h"

namespace veltraxin::icm {
namespace {

using Stacks = std::vector<std::uint64_t>;
using Amounts = std::vector<double>;

// The base input has the hero with 1000 chips facing a villain with 3000, a pot of 2000, and the
// hero risking all 1000 at 50% equity. Only the bounties and the immediate share vary.
PkoDecisionInput knockout(Amounts bounties, double share) {
  PkoDecisionInput input;
  input.icm_input = {{1000, 3000, 2000}, {0.6, 0.4}};
  input.bounty_info = {std::move(bounties), share};
  input.hero_index = 0;
  input.villain_index = 1;
  input.pot_before_action = 2000;
  input.hero_stack_at_risk = 1000;
  input.hero_equity_vs_villain_range = 0.5;
  return input;
}

// The bounty process run to its end exactly, over every order of busts and
// eliminators: the reference for the simulation on small tables.
double exact_future_bounty(std::vector<double> stacks, std::vector<double> bounties,
                           std::size_t hero, double share) {
  // Each step busts a non-hero player with probability stack over total chips, then chooses the
  // eliminator among the players left in proportion to their stacks. The eliminator's bounty grows
  // by the unpaid part, and the hero banks share times the busted bounty when he is the
  // eliminator. The hero's own bust is never taken, since it ends his collecting, so its
  // probability adds nothing.
  double total = 0.0;
  for (double stack : stacks) total += stack;
  // With no chips left, nobody can bust and nothing more is collected.
  if (total == 0.0) return 0.0;
  double value = 0.0;
  for (std::size_t busted = 0; busted < stacks.size(); ++busted) {
    if (stacks[busted] == 0.0 || busted == hero) continue;
    const double p_bust = stacks[busted] / total;
    std::vector<double> left = stacks;
    left[busted] = 0.0;
    const double rest = total - stacks[busted];
    // If the busted player held every chip, there is nobody left to eliminate him.
    if (rest == 0.0) continue;
    for (std::size_t eliminator = 0; eliminator < stacks.size(); ++eliminator) {
      if (left[eliminator] == 0.0) continue;
      const double p = p_bust * left[eliminator] / rest;
      std::vector<double> next = bounties;
      double cash = eliminator == hero ? share * bounties[busted] : 0.0;
      next[eliminator] += (1.0 - share) * bounties[busted];
      next[busted] = 0.0;
      value += p * (cash + exact_future_bounty(left, next, hero, share));
    }
  }
  return value;
}

TEST(KnockoutDecision, WithoutBountiesItIsTheIcmCall) {
  auto result = analyze_pko_decision(knockout({}, 0.5));
  ASSERT_TRUE(result.ok());
  // The villain matches the call: win [4000, 2000, 2000], lose [0, 6000,
  // 2000], and a fold leaves the pot to him, [1000, 5000, 2000]. Every table
  // holds the 8,000 chips in play.
  const Amounts payouts = {0.6, 0.4};
  const double win = testing::harville_equity(Stacks{4000, 2000, 2000}, payouts, 0);
  const double fold = testing::harville_equity(Stacks{1000, 5000, 2000}, payouts, 0);
  EXPECT_NEAR(result->ev_call_icm_only, 0.5 * win, 1e-12);
  EXPECT_NEAR(result->ev_fold_icm, fold, 1e-12);
  EXPECT_EQ(result->bounty_value_immediate, 0.0);
  EXPECT_EQ(result->bounty_value_future_head, 0.0);
  EXPECT_EQ(result->bounty_value_total, 0.0);
  EXPECT_EQ(result->ev_fold_future_bounty, 0.0);
  // With no bounties, the PKO break-even equity equals the ICM one and the bounty premium is zero.
  EXPECT_EQ(result->equity_needed_pko, result->equity_needed_icm);
  EXPECT_EQ(result->bounty_premium, 0.0);
  EXPECT_EQ(result->verdict, result->ev_call_icm_only > result->ev_fold_icm
                                 ? DecisionVerdict::call
                                 : DecisionVerdict::fold);
}

TEST(KnockoutDecision, SkipsInOrder) {
  struct Case {
    std::string name;
    PkoDecisionInput input;
    std::string_view reason;
  };
  PkoDecisionInput short_list = knockout({10, 10}, 0.5);
  PkoDecisionInput both = short_list;
  both.villain_index = 0;
  PkoDecisionInput outside = knockout({10, 10, 10}, 0.5);
  outside.hero_index = 3;
  PkoDecisionInput nothing_at_risk = knockout({10, 10, 10}, 0.5);
  nothing_at_risk.hero_stack_at_risk = 0;
  // The "both" case also has a short bounty list yet reports the degenerate reason, so the hero
  // and villain checks run before the length check.
  for (const Case& c : {Case{"bounty list too short", short_list, kBountyLengthReason},
                        Case{"hero is villain wins", both, kDegeneratePkoReason},
                        Case{"hero outside", outside, kDegeneratePkoReason},
                        Case{"nothing at risk", nothing_at_risk, kDegeneratePkoReason}}) {
    PkoDecisionInput input = c.input;
    // The negative equity is carried into hero_equity of the skip result, and every other field
    // keeps its default.
    input.hero_equity_vs_villain_range = -0.3;
    auto result = analyze_pko_decision(input);
    ASSERT_TRUE(result.ok()) << c.name;
    PkoDecisionResult expected;
    expected.verdict = DecisionVerdict::skip;
    expected.skip_reason = std::string(c.reason);
    expected.hero_equity = -0.3;
    EXPECT_EQ(*result, expected) << c.name;
  }
}

// Bounties that are all zero or negative leave the future-bounty cache untouched, which shows that
// no simulation ran.
TEST(KnockoutDecision, NoPositiveBountyRunsNoSimulation) {
  const std::size_t before = future_bounty_cache_size();
  auto result = analyze_pko_decision(knockout({0, -5, 0}, 0.5));
  ASSERT_TRUE(result.ok());
  EXPECT_EQ(future_bounty_cache_size(), before);
  EXPECT_EQ(result->bounty_value_immediate, 0.0);  // a negative bounty counts as 0
  EXPECT_EQ(result->bounty_value_future_head, 0.0);
  EXPECT_EQ(result->ev_fold_future_bounty, 0.0);
}

TEST(KnockoutDecision, BustingACoveredVillainGrowsTheHerosBounty) {
  // Hero 1000 calls 1000 into a pot of 1000 against a villain of 500, who
  // busts when the hero wins. Bounties 10 each, half paid at once. After the
  // win the hero (2500 chips, bounty 15) faces one player of 2000 chips with a
  // bounty of 10: he collects 5 later exactly when that player busts first.
  // After a fold the villain holds the pot: [1000, 1500, 2000].
  PkoDecisionInput input = knockout({10, 10, 10}, 0.5);
  input.icm_input.stacks = {1000, 500, 2000};
  input.pot_before_action = 1000;
  input.hero_equity_vs_villain_range = 0.6;

  const double after_win = exact_future_bounty({2500, 0, 2000}, {15, 0, 10}, 0, 0.5);
  EXPECT_DOUBLE_EQ(after_win, 5.0 * 2000 / 4500);
  const double after_fold = exact_future_bounty({1000, 1500, 2000}, {10, 10, 10}, 0, 0.5);

  auto result = analyze_pko_decision(input);
  ASSERT_TRUE(result.ok());
  // Immediate value is win chance times share times the busted bounty: 0.6 × 0.5 × 10 = 3.
  EXPECT_DOUBLE_EQ(result->bounty_value_immediate, 0.6 * 0.5 * 10);
  // 1,000 draws of a coin worth 5: the mean is within 0.4 of its expectation
  // with overwhelming probability.
  EXPECT_NEAR(result->bounty_value_future_head, 0.6 * after_win, 0.6 * 0.4);
  // The fold side is a simulated estimate, compared with the exact recursion at a looser tolerance
  // of 0.6.
  EXPECT_NEAR(result->ev_fold_future_bounty, after_fold, 0.6);
  const Amounts payouts = {0.6, 0.4};
  EXPECT_NEAR(result->ev_call_icm_only,
              0.4 * testing::harville_equity(Stacks{0, 2500, 2000}, payouts, 0) +
                  0.6 * testing::harville_equity(Stacks{2500, 0, 2000}, payouts, 0),
              1e-12);
  EXPECT_NEAR(result->ev_fold_icm, testing::harville_equity(Stacks{1000, 1500, 2000}, payouts, 0),
              1e-12);
  EXPECT_DOUBLE_EQ(result->bounty_value_total,
                   result->bounty_value_future_head + result->bounty_value_immediate);
  EXPECT_DOUBLE_EQ(result->ev_call_total, result->ev_call_icm_only + result->bounty_value_total);
  EXPECT_DOUBLE_EQ(result->delta_ev,
                   result->ev_call_total - result->ev_fold_icm - result->ev_fold_future_bounty);
  EXPECT_DOUBLE_EQ(result->bounty_premium, result->equity_needed_pko - result->equity_needed_icm);
  EXPECT_EQ(result->verdict,
            result->delta_ev > 0.0 ? DecisionVerdict::call : DecisionVerdict::fold);
}

TEST(FutureBounty, SimulationMatchesTheExactProcess) {
  const std::vector<double> stacks = {1500, 700, 2600, 1200};
  const Stacks chips = {1500, 700, 2600, 1200};
  const Amounts bounties = {12, 8, 20, 5};
  // Each share of 0, 0.5 and 1 is tried from two hero seats. The tolerance is 2% of the exact
  // value, or 0.02 when the exact value is below 1.
  for (double share : {0.0, 0.5, 1.0}) {
    for (std::size_t hero : {0u, 1u}) {
      const double exact = exact_future_bounty(stacks, bounties, hero, share);
      auto sampled = simulate_future_bounty_value(chips, bounties, hero, share, 100'000, 3);
      ASSERT_TRUE(sampled.ok());
      EXPECT_NEAR(*sampled, exact, 0.02 * std::max(exact, 1.0)) << share << " " << hero;
    }
  }
  // The share is clamped inside the simulation.
  EXPECT_EQ(*simulate_future_bounty_value(chips, bounties, 0, 7.0, 5'000, 3),
            *simulate_future_bounty_value(chips, bounties, 0, 1.0, 5'000, 3));
}

TEST(FutureBounty, ZeroWhereNothingCanBeCollected) {
  const Stacks chips = {1500, 700, 2600};
  // A bounty list shorter than the table, a hero index past the end, or zero samples each give
  // exactly 0 rather than an error. Only an overflowing chip total is an error.
  EXPECT_EQ(*simulate_future_bounty_value(chips, Amounts{1, 2}, 0, 0.5, 100, 3), 0.0);
  EXPECT_EQ(*simulate_future_bounty_value(chips, Amounts{1, 2, 3}, 3, 0.5, 100, 3), 0.0);
  EXPECT_EQ(*simulate_future_bounty_value(chips, Amounts{1, 2, 3}, 0, 0.5, 0, 3), 0.0);

  auto overflow = simulate_future_bounty_value(Stacks{std::numeric_limits<std::uint64_t>::max(), 1},
                                               Amounts{1, 2}, 0, 0.5, 100, 3);
  ASSERT_FALSE(overflow.ok());
  EXPECT_EQ(overflow.error().message,
            "ICM stacks total more chips than a 64-bit chip count can hold");
}

TEST(KnockoutDecision, ARepeatedQuestionIsAnsweredFromTheCache) {
  PkoDecisionInput input = knockout({25, 10, 40}, 0.4);
  const std::size_t before = future_bounty_cache_size();
  auto first = analyze_pko_decision(input);
  ASSERT_TRUE(first.ok());
  // A first analysis adds two cache entries. An identical second analysis adds none and returns an
  // equal result, so it is answered from the cache rather than sampled again.
  EXPECT_EQ(future_bounty_cache_size(), before + 2);
  auto second = analyze_pko_decision(input);
  ASSERT_TRUE(second.ok());
  EXPECT_EQ(*second, *first);
  EXPECT_EQ(future_bounty_cache_size(), before + 2);
}

TEST(KnockoutDecision, TablesTheEngineRefusesAreErrors) {
  PkoDecisionInput pot_overflows = knockout({10, 10, 10}, 0.5);
  // The stacks alone total max − 1500. Only with the 2000-chip pot does the count pass the 64-bit
  // limit, and that is reported as an error, not as a skip.
  pot_overflows.icm_input.stacks = {1000, std::numeric_limits<std::uint64_t>::max() - 2500, 0};
  auto overflow = analyze_pko_decision(pot_overflows);
  ASSERT_FALSE(overflow.ok());
  EXPECT_EQ(overflow.error().message,
            "ICM stacks total more chips than a 64-bit chip count can hold");

  // With no bounties and 1001 players, the player limit still surfaces as an error rather than a
  // skip reason.
  PkoDecisionInput crowded = knockout({}, 0.5);
  crowded.icm_input.stacks.assign(1001, 100);
  auto refused = analyze_pko_decision(crowded);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().message, "ICM supports at most 1000 players, got 1001");
}

}  // namespace
}  // namespace veltraxin::icm
