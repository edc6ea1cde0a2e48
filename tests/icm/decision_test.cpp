/*
 * Tests analyze_tournament_decision, which prices a hero's call or jam against one villain in ICM
 * prize equity and in chips, compares it with folding, and returns a verdict. heads_up_call builds
 * a winner-takes-all base input that most tests alter. The tests cover the call arithmetic and the
 * skip path for degenerate spots. They also check that ICM and chip break-evens agree when only
 * first place pays, and how a jam weighs its outcomes. The rest check the confidence margin and
 * the errors for tables the ICM engine refuses.
 */
#include "icm/decision.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace veltraxin::icm {
namespace {

using Stacks = std::vector<std::uint64_t>;

constexpr double kTolerance = 1e-12;

// The total in play is 1000 + 3000 + 2000 = 6000, and the call risks the hero's whole 1000.
DecisionInput heads_up_call(HeroAction action) {
  DecisionInput input;
  input.icm_input = {{1000, 3000}, {1.0}};
  input.hero_index = 0;
  input.villain_index = 1;
  input.hero_action = action;
  input.pot_before_action = 2000;
  input.hero_stack_at_risk = 1000;
  input.hero_equity_vs_villain_range = 0.5;
  return input;
}

TEST(TournamentDecision, CallAgainstAShoveComparesIcmEquityWithFolding) {
  // Winner takes all: equity is the chip share, so W = 3000/6000, L = 0 and
  // F = 1000/6000.
  struct Case {
    HeroAction action;
    DecisionVerdict verdict;
  };
  for (const Case& c : {Case{HeroAction::call, DecisionVerdict::call},
                        Case{HeroAction::fold, DecisionVerdict::fold},  // whatever delta_ev says
                        Case{HeroAction::jam, DecisionVerdict::jam}}) {  // no call frequency
    auto result = analyze_tournament_decision(heads_up_call(c.action));
    ASSERT_TRUE(result.ok());
    EXPECT_EQ(result->verdict, c.verdict);
    EXPECT_EQ(result->skip_reason, std::nullopt);
    // ev_action is 0.5 * W + 0.5 * L = 0.25, and delta_ev is 0.25 - 1/6 = 1/12; in chips, 0.5 *
    // 3000 - 1000 = 500.
    EXPECT_NEAR(result->ev_action_icm, 0.25, kTolerance);
    EXPECT_NEAR(result->ev_fold_icm, 1.0 / 6.0, kTolerance);
    EXPECT_NEAR(result->delta_ev, 1.0 / 12.0, kTolerance);
    EXPECT_NEAR(result->delta_ev_chips, 500.0, kTolerance);
    // Break-even (F - L) / (W - L) = (1/6) / (1/2) = 1/3 equals the chip price 1000 / (2000 +
    // 1000), so the premium is 0.
    EXPECT_NEAR(result->equity_needed_chipev, 1.0 / 3.0, kTolerance);
    EXPECT_NEAR(result->equity_needed_icm, 1.0 / 3.0, kTolerance);
    EXPECT_NEAR(result->icm_premium, 0.0, kTolerance);
    EXPECT_EQ(result->hero_equity, 0.5);
  }

  DecisionInput losing = heads_up_call(HeroAction::call);
  // At 0.2 equity the call is worth 0.1, below the 1/6 of folding.
  losing.hero_equity_vs_villain_range = 0.2;
  auto folded = analyze_tournament_decision(losing);
  ASSERT_TRUE(folded.ok());
  EXPECT_EQ(folded->verdict, DecisionVerdict::fold);
  EXPECT_LT(folded->delta_ev, 0.0);
}

TEST(TournamentDecision, DegenerateInputsSkipWithZerosAndTheGivenEquity) {
  struct Case {
    std::string name;
    Stacks stacks;
    std::size_t hero;
    std::size_t villain;
    std::uint64_t at_risk;
    std::optional<double> call_frequency;
    std::string_view reason;
  };
  // A villain with no chips is not in this list: the jam test below expects a normal verdict for
  // it.
  const std::vector<Case> cases{
      {"hero is villain", {1000, 3000}, 0, 0, 1000, {}, kDegenerateDecisionReason},
      {"hero outside", {1000, 3000}, 2, 1, 1000, {}, kDegenerateDecisionReason},
      {"villain outside", {1000, 3000}, 0, 7, 1000, {}, kDegenerateDecisionReason},
      {"hero without chips", {0, 3000}, 0, 1, 1000, {}, kDegenerateDecisionReason},
      {"nothing at risk", {1000, 3000}, 0, 1, 0, {}, kDegenerateDecisionReason},
      {"jam, hero outside", {1000, 3000}, 5, 1, 1000, 0.5, kDegenerateJamReason},
      {"jam, nothing at risk", {1000, 3000}, 0, 1, 0, 0.5, kDegenerateJamReason},
  };
  for (const Case& c : cases) {
    DecisionInput input = heads_up_call(c.call_frequency ? HeroAction::jam : HeroAction::call);
    input.icm_input.stacks = c.stacks;
    input.hero_index = c.hero;
    input.villain_index = c.villain;
    input.hero_stack_at_risk = c.at_risk;
    input.villain_call_frequency = c.call_frequency;
    // An equity outside [0, 1] comes back unchanged in the skipped result, and every other field
    // equals a default-constructed DecisionResult.
    input.hero_equity_vs_villain_range = 1.7;
    input.confidence.avg_stack_status = ConfidenceLevel::stale;

    auto result = analyze_tournament_decision(input);
    ASSERT_TRUE(result.ok()) << c.name;
    DecisionResult expected;
    expected.verdict = DecisionVerdict::skip;
    expected.skip_reason = std::string(c.reason);
    expected.hero_equity = 1.7;
    expected.confidence = input.confidence;
    EXPECT_EQ(*result, expected) << c.name;
  }
}

// Winner-takes-all payouts make ICM equity the chip share, so the ICM and
// chip figures of any call or jam must agree: an independent check of both
// break-even formulas.
TEST(TournamentDecision, WinnerTakesAllBreakEvensMatchChipBreakEvens) {
  std::mt19937_64 random(7);
  for (int trial = 0; trial < 200; ++trial) {
    DecisionInput input;
    const std::size_t players = 2 + random() % 5;
    for (std::size_t i = 0; i < players; ++i) input.icm_input.stacks.push_back(1 + random() % 5000);
    input.icm_input.payouts = {1.0};
    input.hero_index = random() % players;
    // Adding an offset between 1 and players - 1 before wrapping guarantees that the villain
    // differs from the hero.
    input.villain_index = (input.hero_index + 1 + random() % (players - 1)) % players;
    input.pot_before_action = random() % 3000;
    input.hero_stack_at_risk = 1 + random() % 6000;
    input.hero_equity_vs_villain_range = std::uniform_real_distribution<double>(0, 1)(random);
    const bool jam = trial % 2 == 1;
    input.hero_action = jam ? HeroAction::jam : HeroAction::call;
    if (jam) input.villain_call_frequency = std::uniform_real_distribution<double>(0, 1)(random);

    auto result = analyze_tournament_decision(input);
    ASSERT_TRUE(result.ok());
    // All chips in play are the stacks plus the pot; dividing by this total turns chips into
    // winner-takes-all equity.
    double total = static_cast<double>(input.pot_before_action);
    for (std::uint64_t stack : input.icm_input.stacks) total += static_cast<double>(stack);
    EXPECT_NEAR(result->equity_needed_icm, result->equity_needed_chipev, 1e-9) << trial;
    // Prize equity gained is chips gained over all chips in play.
    EXPECT_NEAR(result->delta_ev, result->delta_ev_chips / total, 1e-9) << trial;
  }
}

TEST(TournamentDecision, JamWeighsFoldsCallsAndShowdowns) {
  // Hero 2000 jams into a pot of 500 against a 1000 stack; a third stack
  // stays out. Payouts [0.7, 0.3].
  DecisionInput input;
  input.icm_input = {{2000, 1000, 3000}, {0.7, 0.3}};
  input.hero_index = 0;
  input.villain_index = 1;
  input.hero_action = HeroAction::jam;
  input.pot_before_action = 500;
  input.hero_stack_at_risk = 2000;
  input.hero_equity_vs_villain_range = 0.6;
  input.villain_call_frequency = 0.25;

  // Independent: three-player Malmuth-Harville by hand.
  const auto equity = [](double a, double b, double c) {
    const double t = a + b + c;
    // First place goes by chip share; second place comes after b or c finishes first and a then
    // wins among the remaining chips.
    return 0.7 * a / t + 0.3 * (b / t * a / (t - b) + c / t * a / (t - c));
  };
  // Stacks after each outcome, all totalling 6500: if the villain folds, the hero has 2500; called
  // and won, the hero takes the 1000 and the pot to reach 3500; called and lost, the hero keeps
  // 1000 while the villain has 2500; if the hero folds, the villain takes the pot to reach 1500.
  const double vf = equity(2500, 1000, 3000);
  const double cw = equity(3500, 0, 3000);
  const double cl = equity(1000, 2500, 3000);
  const double fold = equity(2000, 1500, 3000);
  // The villain calls 25% of the time, and the hero's showdown equity when called is 0.6.
  const double action = 0.25 * (0.4 * cl + 0.6 * cw) + 0.75 * vf;

  auto result = analyze_tournament_decision(input);
  ASSERT_TRUE(result.ok());
  EXPECT_NEAR(result->ev_action_icm, action, 1e-12);
  EXPECT_NEAR(result->ev_fold_icm, fold, 1e-12);
  EXPECT_NEAR(result->delta_ev, action - fold, 1e-12);
  // Solves 0.25 * (p * cw + (1 - p) * cl) + 0.75 * vf = fold for p, then clamps it to [0, 1].
  EXPECT_NEAR(result->equity_needed_icm,
              std::clamp((fold - 0.75 * vf - 0.25 * cl) / ((cw - cl) * 0.25), 0.0, 1.0), 1e-12);
  // Chips are counted relative to folding: a called win gains 1500, a called loss costs 1000 and
  // an uncalled jam gains the 500 pot, so 0.25 * 500 + 375 = 500.
  EXPECT_NEAR(result->delta_ev_chips, 0.25 * (1500 * 0.6 - 0.4 * 1000) + 0.75 * 500, 1e-9);
  EXPECT_EQ(result->verdict, action > fold ? DecisionVerdict::jam : DecisionVerdict::fold);

  // Never called: the jam always takes the pot, so no equity is needed.
  input.villain_call_frequency = 0.0;
  auto uncalled = analyze_tournament_decision(input);
  ASSERT_TRUE(uncalled.ok());
  EXPECT_EQ(uncalled->equity_needed_icm, 0.0);
  EXPECT_EQ(uncalled->equity_needed_chipev, 0.0);
  EXPECT_EQ(uncalled->verdict, DecisionVerdict::jam);

  // A villain without chips matches nothing and is no reason to skip.
  input.icm_input.stacks = {2000, 0, 3000};
  input.villain_call_frequency = 1.0;
  auto empty_villain = analyze_tournament_decision(input);
  ASSERT_TRUE(empty_villain.ok());
  EXPECT_EQ(empty_villain->verdict, DecisionVerdict::jam);
}

TEST(TournamentDecision, MarginAddsTheFactorsOfTheThreeConfidences) {
  DecisionInput input = heads_up_call(HeroAction::call);
  input.confidence = {ConfidenceLevel::inferred, ConfidenceLevel::stale,
                      ConfidenceLevel::confirmed};
  auto result = analyze_tournament_decision(input);
  ASSERT_TRUE(result.ok());
  // The three factors sum to 0.33 for these levels, scaled by the delta_ev of 1/12.
  EXPECT_NEAR(result->delta_ev_margin, (1.0 / 12.0) * 0.33, 1e-12);
  EXPECT_EQ(result->confidence, input.confidence);
}

TEST(TournamentDecision, TablesTheEngineRefusesAreErrorsNotFigures) {
  const std::string overflow = "ICM stacks total more chips than a 64-bit chip count can hold";
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();

  DecisionInput pot_overflows = heads_up_call(HeroAction::call);
  pot_overflows.icm_input.stacks = {1000, kMax - 2500};  // fits until the pot moves
  DecisionInput jam_overflows = pot_overflows;
  // The jam variant sends the same table along the jam path, which needs a call frequency set.
  jam_overflows.hero_action = HeroAction::jam;
  jam_overflows.villain_call_frequency = 0.5;
  DecisionInput total_overflows = heads_up_call(HeroAction::call);
  // kMax / 2 twice is kMax - 1, so the extra 1000 chips overflow before any pot is added.
  total_overflows.icm_input.stacks = {1000, kMax / 2, kMax / 2};
  DecisionInput crowded = heads_up_call(HeroAction::call);
  crowded.icm_input.stacks.assign(1001, 100);
  DecisionInput no_number = heads_up_call(HeroAction::call);
  no_number.icm_input.payouts = {std::numeric_limits<double>::infinity()};

  struct Case {
    std::string name;
    DecisionInput input;
    std::string error;
  };
  for (const Case& c : {Case{"pot", pot_overflows, overflow}, Case{"jam", jam_overflows, overflow},
                        Case{"total", total_overflows, overflow},
                        Case{"players", crowded, "ICM supports at most 1000 players, got 1001"},
                        Case{"payout", no_number,
                             "ICM payout for place 1 is not a finite number"}}) {
    auto result = analyze_tournament_decision(c.input);
    ASSERT_FALSE(result.ok()) << c.name;
    EXPECT_EQ(result.error().message, c.error) << c.name;
  }
}

}  // namespace
}  // namespace veltraxin::icm
