/*
 * Tests the satellite decision analysis and the sampled chance of finishing inside the paid seats
 * that it rests on. Most tests copy the small_satellite input, overwrite a few fields and call
 * analyze_satellite_decision or simulate_satellite_qualification. They then check the verdict, the
 * skip reason, the three qualification chances or the returned error message. Sampled chances are
 * held to independent exact references (the exact ICM engine and a top-places helper) within five
 * standard errors of kSatelliteIterations draws. The last tests check that a seed gives the same
 * estimate at any thread count, and that asking the same decision twice leaves a shared cache the
 * same size.
 */
#include "icm/satellite.h"

#include <gtest/gtest.h>
#include <tbb/task_arena.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "icm/exact_icm.h"
#include "support/harville_reference.h"

namespace veltraxin::icm {
namespace {

using Stacks = std::vector<std::uint64_t>;

// Three players with seats for all three: hero (player 0, 1000 chips) faces villain (player 1)
// with the whole stack at risk, a 300-chip pot and even equity. Tests copy this and overwrite
// fields, so a change here shifts every test that relies on a value it leaves untouched.
SatelliteInput small_satellite() {
  SatelliteInput input;
  input.icm_input = {{1000, 2000, 3000}, {}};
  input.seats_paid = 3;
  input.seat_value = 100.0;
  input.hero_index = 0;
  input.villain_index = 1;
  input.pot_before_action = 300;
  input.hero_stack_at_risk = 1000;
  input.hero_equity_vs_villain_range = 0.5;
  return input;
}

TEST(SatelliteDecision, ABustedHeroHasNoSeatEvenWhenEveryoneElseHasOne) {
  // Seats for all three: folding is a sure seat, and a lost call busts the
  // hero, who then has no seat at all.
  auto result = analyze_satellite_decision(small_satellite());
  ASSERT_TRUE(result.ok());
  EXPECT_EQ(result->verdict, DecisionVerdict::fold);
  EXPECT_EQ(result->skip_reason, std::nullopt);
  EXPECT_EQ(result->qual_prob_fold, 1.0);
  EXPECT_EQ(result->qual_prob_call_win, 1.0);
  EXPECT_EQ(result->qual_prob_call_lose, 0.0);
  // The expected numbers fit EV = seat value × chance of a seat, with the call weighted by equity:
  // fold 100 × 1.0 = 100, call 0.5 × 100 × 1.0 + 0.5 × 100 × 0.0 = 50, so delta_ev = 50 − 100 =
  // −50.
  EXPECT_EQ(result->ev_fold, 100.0);
  EXPECT_EQ(result->ev_call, 50.0);
  EXPECT_EQ(result->delta_ev, -50.0);
  // The spot counts as safe here, with a fold chance of 1.0 against the 0.95 threshold.
  EXPECT_TRUE(result->is_safe);
  EXPECT_EQ(result->safe_threshold, 0.95);
  EXPECT_EQ(result->hero_equity, 0.5);
}

TEST(SatelliteDecision, DegenerateInputsSkip) {
  struct Case {
    std::string name;
    Stacks stacks;
    std::size_t seats;
    double seat_value;
    std::size_t hero;
    std::size_t villain;
    std::uint64_t at_risk;
    std::string_view reason;
  };
  // Each case breaks one input rule. The case with zero seats and a zero seat value expects the
  // degenerate reason, so that check comes before the seat value check. A zero or negative seat
  // value on an otherwise sound input gets kSeatValueReason.
  const std::vector<Case> cases{
      {"same player", {1000, 2000, 3000}, 1, 100, 1, 1, 1000, kDegenerateSatelliteReason},
      {"hero outside", {1000, 2000, 3000}, 1, 100, 3, 1, 1000, kDegenerateSatelliteReason},
      {"villain outside", {1000, 2000, 3000}, 1, 100, 0, 3, 1000, kDegenerateSatelliteReason},
      {"hero without chips", {0, 2000, 3000}, 1, 100, 0, 1, 1000, kDegenerateSatelliteReason},
      {"nothing at risk", {1000, 2000, 3000}, 1, 100, 0, 1, 0, kDegenerateSatelliteReason},
      {"no seats", {1000, 2000, 3000}, 0, 100, 0, 1, 1000, kDegenerateSatelliteReason},
      {"degenerate before seat value",
       {1000, 2000, 3000},
       0,
       0,
       0,
       1,
       1000,
       kDegenerateSatelliteReason},
      {"worthless seat", {1000, 2000, 3000}, 1, 0, 0, 1, 1000, kSeatValueReason},
      {"negative seat", {1000, 2000, 3000}, 1, -5, 0, 1, 1000, kSeatValueReason},
  };
  for (const Case& c : cases) {
    SatelliteInput input = small_satellite();
    input.icm_input.stacks = c.stacks;
    input.seats_paid = c.seats;
    input.seat_value = c.seat_value;
    input.hero_index = c.hero;
    input.villain_index = c.villain;
    input.hero_stack_at_risk = c.at_risk;
    // An equity of 1.2 lies outside 0 to 1, yet the skipped result is expected to echo it
    // unchanged rather than refuse it.
    input.hero_equity_vs_villain_range = 1.2;
    // Setting a non-default confidence level shows that the input's confidence is copied into the
    // skipped result.
    input.confidence.payouts_status = ConfidenceLevel::inferred;
    auto result = analyze_satellite_decision(input);
    ASSERT_TRUE(result.ok()) << c.name;
    // Only verdict, reason, threshold, equity and confidence are set, so a skip must leave every
    // chance and EV at its default for the equality to hold.
    SatelliteDecisionResult expected;
    expected.verdict = DecisionVerdict::skip;
    expected.skip_reason = std::string(c.reason);
    expected.safe_threshold = 0.95;
    expected.hero_equity = 1.2;
    expected.confidence = input.confidence;
    EXPECT_EQ(*result, expected) << c.name;
  }
}

// Finishing within k seats under the chip-proportional rule is the ICM equity
// of a payout of 1 for each of the first k places: the exact engine is an
// independent reference for the sampled probability.
TEST(SatelliteQualification, MatchesExactIcmWithinSamplingError) {
  const Stacks stacks = {4200, 900, 3100, 2500, 600, 1800, 5000, 1200, 700};
  // Seat counts run from a single winner up to all but one of the nine players.
  for (std::size_t seats : {1u, 3u, 5u, 8u}) {
    const std::vector<double> seat_payouts(seats, 1.0);
    auto exact = icm_equities_exact(stacks, seat_payouts);
    ASSERT_TRUE(exact.ok());
    // Heroes with 4200, 600 (the smallest stack) and 5000 (the largest) chips test a middle stack
    // and both extremes.
    for (std::size_t hero : {0u, 4u, 6u}) {
      auto sampled = simulate_satellite_qualification(stacks, hero, seats, kSatelliteIterations,
                                                      kSatelliteSeed);
      ASSERT_TRUE(sampled.ok());
      const double p = (*exact)[hero];
      // This is the standard error of a Bernoulli mean over kSatelliteIterations draws. Five of
      // them, plus a tiny floor for p of exactly 0 or 1, keep a correct sampler from failing by
      // chance.
      const double error = std::sqrt(p * (1 - p) / kSatelliteIterations);
      EXPECT_NEAR(*sampled, p, 5 * error + 1e-12) << seats << " seats, hero " << hero;
    }
  }
}

// The call's three tables, written out by hand, priced by the plain
// finishing rule: the decision's sampled chances must agree with them.
TEST(SatelliteDecision, ChancesAreThoseOfTheTablesAfterEachOutcome) {
  struct Case {
    std::string name;
    Stacks stacks;
    std::size_t seats;
    std::size_t hero;
    std::size_t villain;
    std::uint64_t pot;
    std::uint64_t at_risk;
    Stacks win;
    Stacks lose;
    Stacks fold;
  };
  // Each table is the stacks after an outcome, with the pot included. In the first case, hero 2
  // and villain 0 both hold 2500, all of it at risk, with a 2800 pot. A win gives the hero 2500 +
  // 2500 + 2800 = 7800 and the villain 0, a loss is the reverse, and a fold gives the villain 2500
  // + 2800 = 5300.
  const std::vector<Case> cases{
      {"villain covers",
       {2500, 3000, 2500, 2000, 1500, 1000}, 3, 2, 0, 2800, 2500,
       {0, 3000, 7800, 2000, 1500, 1000},
       {7800, 3000, 0, 2000, 1500, 1000},
       {5300, 3000, 2500, 2000, 1500, 1000}},
      {"villain short", {1000, 500, 2000, 1500}, 2, 0, 1, 1000, 1000,
       {2500, 0, 2000, 1500}, {0, 2500, 2000, 1500}, {1000, 1500, 2000, 1500}},
      {"part of the stack at risk", {4000, 3000, 1000, 2500, 1800}, 2, 1, 0, 600, 1200,
       {2800, 4800, 1000, 2500, 1800}, {5800, 1800, 1000, 2500, 1800},
       {4600, 3000, 1000, 2500, 1800}},
  };
  // In the third case only 1200 of the hero's 3000 is at risk. A win gives 3000 + 1200 + 600 =
  // 4800 and leaves the villain 2800; a loss leaves the hero 1800 and gives the villain 5800.
  for (const Case& c : cases) {
    SatelliteInput input = small_satellite();
    input.icm_input.stacks = c.stacks;
    input.seats_paid = c.seats;
    input.hero_index = c.hero;
    input.villain_index = c.villain;
    input.pot_before_action = c.pot;
    input.hero_stack_at_risk = c.at_risk;
    auto result = analyze_satellite_decision(input);
    ASSERT_TRUE(result.ok()) << c.name;
    // harville_top_places prices a hand-written table by the finishing rule without going through
    // the code under test; the same five-standard-error band applies as in the exact-ICM test.
    const auto expect_chance = [&](double sampled, const Stacks& table, const char* outcome) {
      const double p = testing::harville_top_places(table, c.seats, c.hero);
      const double error = std::sqrt(p * (1 - p) / kSatelliteIterations);
      EXPECT_NEAR(sampled, p, 5 * error + 1e-12) << c.name << " " << outcome;
    };
    expect_chance(result->qual_prob_call_win, c.win, "win");
    expect_chance(result->qual_prob_call_lose, c.lose, "lose");
    expect_chance(result->qual_prob_fold, c.fold, "fold");
  }

  // Folding hands the pot to the villain: the hero's chance is that of the
  // table after the fold, not of the table before it.
  const double after_fold =
      testing::harville_top_places({5300, 3000, 2500, 2000, 1500, 1000}, 3, 2);
  // Pinning the reference value keeps the loose check below tied to a known number.
  EXPECT_NEAR(after_fold, 0.53618, 5e-6);
  SatelliteInput spot = small_satellite();
  spot.icm_input.stacks = cases[0].stacks;
  spot.seats_paid = 3;
  spot.hero_index = 2;
  spot.villain_index = 0;
  spot.pot_before_action = 2800;
  spot.hero_stack_at_risk = 2500;
  auto result = analyze_satellite_decision(spot);
  ASSERT_TRUE(result.ok());
  EXPECT_NEAR(result->qual_prob_fold, 0.53618, 0.015);
}

TEST(SatelliteQualification, ShortcutsAndRefusals) {
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
  struct Case {
    std::string name;
    Stacks stacks;
    std::size_t hero;
    std::size_t seats;
    std::uint32_t iterations;
    double probability;
  };
  // Every case expects an exact 0 or 1. No seats, a hero index past the end or zero iterations
  // give 0. A busted hero gives 0 even when the seats cover every player. Seats for every player
  // who still has chips give 1, including more seats than players.
  const std::vector<Case> cases{
      {"no seats", {100, 200}, 0, 0, 1000, 0.0},
      {"hero outside", {100, 200}, 2, 1, 1000, 0.0},
      {"no iterations", {100, 200}, 0, 1, 0, 0.0},
      {"busted hero, seats for all", {0, 200, 300}, 0, 3, 1000, 0.0},
      {"seats for everyone with chips", {100, 0, 300}, 0, 2, 1000, 1.0},
      {"more seats than players", {100, 200}, 1, 1000, 1000, 1.0},
  };
  for (const Case& c : cases) {
    auto p = simulate_satellite_qualification(c.stacks, c.hero, c.seats, c.iterations, 1);
    ASSERT_TRUE(p.ok()) << c.name;
    EXPECT_EQ(*p, c.probability) << c.name;
  }

  // kMax + 1 chips cannot be summed in 64 bits, so the simulation must return an error instead of
  // a wrapped total.
  auto overflow = simulate_satellite_qualification(Stacks{kMax, 1}, 0, 1, 1000, 1);
  ASSERT_FALSE(overflow.ok());
  EXPECT_EQ(overflow.error().message,
            "ICM stacks total more chips than a 64-bit chip count can hold");

  // The pot lands on the villain's stack in a lost call.
  SatelliteInput pot_overflows = small_satellite();
  // The stacks alone total exactly kMax, so only the 300-chip pot from small_satellite, landing on
  // the villain, pushes the table past the limit.
  pot_overflows.icm_input.stacks = {1000, kMax - 1000, 0};
  auto decision = analyze_satellite_decision(pot_overflows);
  ASSERT_FALSE(decision.ok());
  EXPECT_EQ(decision.error().message,
            "ICM stacks total more chips than a 64-bit chip count can hold");

  SatelliteInput crowded = small_satellite();
  // 1001 players is one more than the limit the message names.
  crowded.icm_input.stacks.assign(1001, 100);
  auto refused = analyze_satellite_decision(crowded);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().message, "ICM supports at most 1000 players, got 1001");
}

TEST(SatelliteQualification, RepeatsExactlyWhateverTheThreadCount) {
  const Stacks stacks = {4200, 900, 3100, 2500, 600, 1800, 5000, 1200, 700};
  // Seed 99 under the default scheduler gives the reference estimate.
  auto many = simulate_satellite_qualification(stacks, 1, 4, 20'000, 99);
  ASSERT_TRUE(many.ok());
  // A one-thread arena runs the same call serially. Equality with the default run means the
  // estimate depends on the seed, not on how the work is split.
  tbb::task_arena one_thread(1);
  Result<double> single = 0.0;
  one_thread.execute([&] { single = simulate_satellite_qualification(stacks, 1, 4, 20'000, 99); });
  ASSERT_TRUE(single.ok());
  EXPECT_EQ(*single, *many);
  // A different seed must change the estimate, so the seed really reaches the sampler.
  EXPECT_NE(*simulate_satellite_qualification(stacks, 1, 4, 20'000, 100), *many);
}

TEST(SatelliteDecision, ARepeatedQuestionIsAnsweredFromTheCache) {
  SatelliteInput input = small_satellite();
  input.icm_input.stacks = {4200, 900, 3100, 2500, 600, 1800, 5000, 1200, 700};
  input.seats_paid = 3;
  input.hero_index = 5;
  input.villain_index = 0;
  input.pot_before_action = 450;
  input.hero_stack_at_risk = 1800;
  input.hero_equity_vs_villain_range = 0.62;

  // The cache outlives each test, so growth is measured from its size before the call.
  const std::size_t before = satellite_cache_size();
  auto first = analyze_satellite_decision(input);
  ASSERT_TRUE(first.ok());
  // The first analysis adds three entries, as many as the qualification chances the result
  // reports; the identical second call adds none and returns an equal result.
  EXPECT_EQ(satellite_cache_size(), before + 3);
  auto second = analyze_satellite_decision(input);
  ASSERT_TRUE(second.ok());
  EXPECT_EQ(*second, *first);
  EXPECT_EQ(satellite_cache_size(), before + 3);

  // A win adds chips and a loss removes them, so the chances are expected in the order win > fold
  // > lose.
  EXPECT_GT(first->qual_prob_call_win, first->qual_prob_fold);
  EXPECT_GT(first->qual_prob_fold, first->qual_prob_call_lose);
  // This is the verdict rule the result must follow: fold when the spot is safe or calling gains
  // nothing, otherwise call.
  EXPECT_EQ(first->verdict, first->is_safe || first->delta_ev <= 0.0 ? DecisionVerdict::fold
                                                                     : DecisionVerdict::call);
}

}  // namespace
}  // namespace veltraxin::icm
