/*
 * Checks the Monte Carlo equity calculators, hero against one weighted range and hero against
 * several villain ranges. Exact board and out counts give the expected equities, equal seeds must
 * give equal results, and input checks must fail with set messages in a fixed order. Two helpers
 * are tested too: combo-list expansion with dead cards, and a guided weighted pick that must agree
 * with a linear walk. plain_heads_up repeats the heads-up sampler with the linear pick and
 * reference evaluator, and with the same seed both must count the same showdowns.
 */
#include "villains/equity_calculator.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <random>

#include "domain/card.h"
#include "icm/seeded_draw.h"
#include "solver/evaluator.h"

namespace veltraxin::villains {
namespace {

using Cards = std::vector<std::string>;

TEST(EquityVsRange, PairAgainstTheSamePairOnADeadBoardAlwaysTies) {
  // Hero's Ah Ad and the board leave Ac As as the only AA combo and no cards to come, so every one
  // of the 1000 iterations ties for half.
  auto r = compute_equity_vs_range(Cards{"Ah", "Ad"}, Cards{"Kc", "Qd", "2h", "3s", "4c"},
                                   {{"AA", 1.0}}, 1000, 7);
  ASSERT_TRUE(r.ok()) << r.error().message;
  EXPECT_EQ(r->equity, 0.5);
  EXPECT_EQ(r->tie_rate, 1.0);
  EXPECT_EQ(r->win_rate, 0.0);
  EXPECT_EQ(r->combos_in_range, 1u);  // only AcAs is left
  EXPECT_EQ(r->iterations_run, 1000u);
}

TEST(EquityVsRange, TopPairAgainstQueensConvergesToTheCountedRiverOuts) {
  // Six QQ combos are live; of the 44 unseen river cards the two queens lose.
  auto r = compute_equity_vs_range(Cards{"Ah", "Kd"}, Cards{"Kc", "7h", "2s", "9d"},
                                   {{"QQ", 1.0}}, 200'000, 42);
  ASSERT_TRUE(r.ok()) << r.error().message;
  // 52 cards less 2 hero, 4 board and 2 villain cards leave 44 rivers; 42 of them keep top pair
  // ahead, and no river can tie.
  EXPECT_NEAR(r->equity, 42.0 / 44.0, 0.003);
  EXPECT_EQ(r->tie_rate, 0.0);
  EXPECT_EQ(r->combos_in_range, 6u);
}

TEST(EquityVsRange, EqualSeedsRepeatAndOtherSeedsDiffer) {
  const ClassWeights range{{"AKo", 1.0}, {"QQ", 0.5}, {"72s", 0.25}};
  auto a = compute_equity_vs_range(Cards{"Jh", "Td"}, Cards{}, range, 5000, 99);
  auto b = compute_equity_vs_range(Cards{"Jh", "Td"}, Cards{}, range, 5000, 99);
  auto c = compute_equity_vs_range(Cards{"Jh", "Td"}, Cards{}, range, 5000, 100);
  ASSERT_TRUE(a.ok() && b.ok() && c.ok());
  // The same inputs and seed 99 repeat the whole result, while seed 100 shifts the equity.
  EXPECT_EQ(*a, *b);
  EXPECT_NE(a->equity, c->equity);
}

TEST(EquityVsRange, BlockedOrMeaninglessRangesGiveZerosWithoutError) {
  // AA has no live combo with three aces dead, KK weighs zero and QQ is negative. No label in the
  // second range is accepted, and the third range is empty. Each range yields an all-zero result
  // rather than an error.
  for (const ClassWeights& range : {ClassWeights{{"AA", 1.0}, {"KK", 0.0}, {"QQ", -1.0}},
                                    ClassWeights{{"ak", 1.0}, {"KAs", 1.0}, {"AK", 1.0}},
                                    ClassWeights{}}) {
    auto r = compute_equity_vs_range(Cards{"Ah", "Ad"}, Cards{"As"}, range, 100, 1);
    ASSERT_TRUE(r.ok()) << r.error().message;
    EXPECT_EQ(*r, EquityVsRangeResult{});
  }
}

TEST(EquityVsRange, ZeroIterationsCompleteNothing) {
  // Zero iterations is reported as an error, not as a zero result.
  auto r = compute_equity_vs_range(Cards{"Ah", "Kd"}, Cards{}, {{"QQ", 1.0}}, 0, 1);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().message, "no iterations completed — pathological inputs");
}

TEST(MultiwayEquity, TopPairAgainstTwoUnderpairsMatchesCountedOuts) {
  // 42 unseen river cards: two queens for QQ, two jacks for JJ.
  const std::vector<ClassWeights> ranges{{{"QQ", 1.0}}, {{"JJ", 1.0}}};
  auto r = compute_multiway_equity(Cards{"Ah", "Kd"}, Cards{"Kc", "7h", "2s", "9d"}, ranges,
                                   200'000, 5);
  ASSERT_TRUE(r.ok()) << r.error().message;
  ASSERT_EQ(r->equities.size(), 3u);
  // 52 less 2 hero, 4 board and 4 villain cards leave 42 rivers; the hero loses only on the four
  // that pair a villain, so he gets 38/42 and each villain 2/42.
  EXPECT_NEAR(r->equities[0], 38.0 / 42.0, 0.004);
  EXPECT_NEAR(r->equities[1], 2.0 / 42.0, 0.004);
  EXPECT_NEAR(r->equities[2], 2.0 / 42.0, 0.004);
  // QQ and JJ never share a card, so no sample is discarded.
  EXPECT_EQ(r->valid_samples, 200'000u);

  auto again = compute_multiway_equity(Cards{"Ah", "Kd"}, Cards{"Kc", "7h", "2s", "9d"}, ranges,
                                       200'000, 5);
  // Rerunning with seed 5 must reproduce the result exactly.
  EXPECT_EQ(*r, *again);
}

TEST(MultiwayEquity, SplitPotsShareEvenlyAndSumToOne) {
  // The board plays for everyone: a royal flush on the table.
  const std::vector<ClassWeights> ranges{{{"22", 1.0}}, {{"33", 1.0}}};
  auto r = compute_multiway_equity(Cards{"4c", "5d"}, Cards{"As", "Ks", "Qs", "Js", "Ts"}, ranges,
                                   300, 3);
  ASSERT_TRUE(r.ok()) << r.error().message;
  // Every showdown splits three ways, so each share is 1/3 and together they make 1.
  for (double e : r->equities) EXPECT_NEAR(e, 1.0 / 3.0, 1e-12);
}

TEST(MultiwayEquity, VillainsWhoCannotBeDealtTogetherLeaveNoValidSample) {
  // Both villains hold only AcAd once the hero's aces are gone.
  const std::vector<ClassWeights> ranges{{{"AA", 1.0}}, {{"AA", 1.0}}};
  // Two villains cannot both hold the single live combo, so all 50 samples are discarded and an
  // error comes back.
  auto r = compute_multiway_equity(Cards{"Ah", "As"}, Cards{}, ranges, 50, 3);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().message, "no valid multiway showdowns sampled — pathological inputs");
}

TEST(EquityValidation, MessagesComeInTheOrderOfTheChecks) {
  struct Case {
    Cards hero;
    Cards board;
    int sampler;  // 0 heads-up; 1 multiway, second range blocked; 2 multiway, no ranges
    std::string expected;
  };
  // The first failing check decides the message. Hero count comes before a six-card board, and
  // board size before an invalid card. The multiway sampler reports a missing range before a bad
  // hero card, while the heads-up one reports the card. "AH" is rejected while "ah" reads as Ah,
  // and villains are numbered from 1.
  const std::vector<Case> cases{
      {{"Ah"}, {"2c", "3c", "4c", "5c", "6c", "7c"}, 1, "expected 2 hero cards, got 1"},
      {{"Ah", "Kd"}, {"2c", "3c", "4c", "5c", "6c", "xx"}, 1, "board must be 0..=5 cards, got 6"},
      {{"zz", "Kd"}, {}, 0, "invalid hero card: zz"},
      {{"zz", "Kd"}, {}, 2, "multiway equity needs at least one villain range"},
      {{"Ah", "AH"}, {}, 0, "invalid hero card: AH"},
      {{"ah", "Ah"}, {}, 0, "hero cards are duplicates"},
      {{"Ah", "Kd"}, {"2c", "10h"}, 0, "invalid board card: 10h"},
      {{"Ah", "Kd"}, {"2c", "2c"}, 0, "duplicate board card: 2c"},
      {{"Ah", "Kd"}, {"2c", "Kd"}, 0, "board card Kd duplicates a hero card"},
      {{"Ah", "Kd"}, {"2c"}, 1, "villain 2 range is fully blocked by hero/board cards"},
  };
  for (const Case& c : cases) {
    std::string message;
    if (c.sampler == 0) {
      auto r = compute_equity_vs_range(c.hero, c.board, {{"QQ", 1.0}}, 10, 1);
      message = r.ok() ? "(accepted)" : r.error().message;
    } else {
      std::vector<ClassWeights> ranges;
      // The second range has only a zero-weight class and a single-card label, so it has no live
      // combo.
      if (c.sampler == 1) ranges = {{{"QQ", 1.0}}, {{"AKo", 0.0}, {"Ah", 1.0}}};
      auto r = compute_multiway_equity(c.hero, c.board, ranges, 10, 1);
      message = r.ok() ? "(accepted)" : r.error().message;
    }
    EXPECT_EQ(message, c.expected);
  }
}

TEST(ComboList, ExpandsClassesInLabelOrderAndSkipsDeadCards) {
  // Dead: the ace of hearts. AA keeps 3 of its 6 combos, AKs 3 of 4, AKo 9 of 12.
  const std::uint64_t ah = std::uint64_t{1} << ((14 - 2) * 4 + 2);
  ComboList list = build_combo_list({{"AKs", 1.0}, {"AA", 2.0}, {"AKo", 0.5}}, ah);
  // AA fills indices 0-2, AKo 3-11 and AKs 12-14.
  ASSERT_EQ(list.combos.size(), 3u + 9u + 3u);
  // "AA" < "AKo" < "AKs" in byte order.
  EXPECT_EQ(list.combos[0].weight, 2.0);
  EXPECT_EQ(list.combos[3].weight, 0.5);
  EXPECT_EQ(list.combos[12].weight, 1.0);
  // Weighted by combo, the total is 6 + 4.5 + 3 = 13.5.
  EXPECT_DOUBLE_EQ(list.total, 3 * 2.0 + 9 * 0.5 + 3 * 1.0);
  // AA's first live pair is (c,d), then (c,s), (d,s).
  auto card = [](int rank, int suit) { return std::uint64_t{1} << ((rank - 2) * 4 + suit); };
  EXPECT_EQ(list.combos[0].mask, card(14, 0) | card(14, 1));
  EXPECT_EQ(list.combos[1].mask, card(14, 0) | card(14, 3));
  EXPECT_EQ(list.combos[2].mask, card(14, 1) | card(14, 3));
}

TEST(WeightedPick, GuidedSearchPicksWhatTheLinearWalkPicks) {
  std::mt19937_64 gen(11);
  std::uniform_real_distribution<double> weight(0.0, 1.0);
  for (int trial = 0; trial < 200; ++trial) {
    ComboList list;
    // Lists hold 1 to 1326 combos, the number of two-card hands in a deck.
    const int n = 1 + static_cast<int>(gen() % 1326);
    double sum = 0.0;
    for (int i = 0; i < n; ++i) {
      // Repeated weights and tiny ones, as class weights produce.
      const double w = trial % 3 == 0 ? 1.0 : (trial % 3 == 1 ? weight(gen) : 1e-300 + weight(gen));
      // The mask is 0, since only weights matter to either pick.
      list.combos.push_back({0, w});
      sum += w;
      list.prefix.push_back(sum);
    }
    list.total = sum;
    // The guide is built from the prefix sums and total, and must lead the search to the same
    // index the linear walk reaches.
    list.guide = build_pick_guide(list.prefix, list.total);
    // The values are u = 0, the largest double below 1, 1.0 itself and 0.5; the two picks must
    // agree even at 1.0.
    for (double u : {0.0, 1.0 - 0x1.0p-53, 1.0, 0.5}) {
      EXPECT_EQ(pick_combo_guided(list.prefix, list.guide, list.total, u),
                pick_combo_linear(list.combos, list.total, u));
    }
    // Every slice edge, and just either side of it.
    for (int b = 0; b <= n; ++b) {
      // b/n are the slice edges when all weights are equal, and their neighbours test rounding on
      // either side.
      const double edge = static_cast<double>(b) / n;
      for (double u : {std::nextafter(edge, 0.0), edge, std::nextafter(edge, 1.0)}) {
        // Values outside [0, 1) are skipped here; 1.0 itself was checked above.
        if (!(u >= 0.0 && u < 1.0)) continue;
        ASSERT_EQ(pick_combo_guided(list.prefix, list.guide, list.total, u),
                  pick_combo_linear(list.combos, list.total, u));
      }
    }
    std::mt19937_64 draws(static_cast<std::uint64_t>(trial));
    for (int k = 0; k < 500; ++k) {
      // The top 53 bits of a 64-bit draw times 2^-53 give a uniform double in [0, 1), the same way
      // plain_heads_up draws u.
      const double u = static_cast<double>(draws() >> 11) * 0x1.0p-53;
      ASSERT_EQ(pick_combo_guided(list.prefix, list.guide, list.total, u),
                pick_combo_linear(list.combos, list.total, u));
    }
  }
}

// The heads-up sampler written as plainly as possible: the standard engine,
// the linear pick, the same board completion, each showdown scored by the
// five-card subset enumeration. The sampler must count the same showdowns.
EquityVsRangeResult plain_heads_up(const std::vector<std::string>& hero_texts,
                                   const std::vector<std::string>& board_texts,
                                   const ClassWeights& range, std::uint32_t iterations,
                                   std::uint64_t seed) {
  const std::vector<domain::Card> hero = domain::parse_card_list(hero_texts);
  const std::vector<domain::Card> fixed_board = domain::parse_card_list(board_texts);
  // Dead cards are those of the hero and the fixed board, and the combo list leaves out any combo
  // touching them.
  std::uint64_t dead = domain::card_bit(hero[0]) | domain::card_bit(hero[1]);
  for (const domain::Card card : fixed_board) dead |= domain::card_bit(card);
  const ComboList list = build_combo_list(range, dead);
  std::vector<int> live;
  // live holds the indices of undealt cards, the pool board completion draws from.
  for (int i = 0; i < 52; ++i) {
    if ((dead >> i & 1) == 0) live.push_back(i);
  }
  icm::SeededGenerator rng(seed);
  std::uint64_t wins = 0, ties = 0, losses = 0;
  for (std::uint32_t n = 0; n < iterations; ++n) {
    // Each iteration takes u before any board card is drawn; this order of draws from the one
    // generator is what lets the exact comparison below hold.
    const double u = static_cast<double>(rng() >> 11) * 0x1.0p-53;
    const std::uint64_t villain = list.combos[pick_combo_linear(list.combos, list.total, u)].mask;
    std::vector<domain::Card> board = fixed_board;
    std::uint64_t used = villain | dead;
    // Cards already held by the villain are rejected and redrawn, with at most 200 draws per
    // board.
    for (int draws = 0; board.size() < 5 && draws < 200; ++draws) {
      const int card = live[icm::draw_below(rng, live.size())];
      if ((used >> card & 1) != 0) continue;
      used |= std::uint64_t{1} << card;
      board.push_back(domain::card_from_index(card));
    }
    // An incomplete board skips the iteration without counting it as a win, tie or loss.
    if (board.size() < 5) continue;
    // The villain's two cards are the lowest and highest set bits of his mask.
    const int v1 = std::countr_zero(villain), v2 = 63 - std::countl_zero(villain);
    const std::uint64_t h = solver::evaluate_hand_rank_reference({hero[0], hero[1]}, board);
    const std::uint64_t v = solver::evaluate_hand_rank_reference(
        {domain::card_from_index(v1), domain::card_from_index(v2)}, board);
    (h > v ? wins : h == v ? ties : losses) += 1;
  }
  // Rates divide by completed showdowns only, while iterations_run below reports the count
  // requested.
  const double total = static_cast<double>(wins + ties + losses);
  EquityVsRangeResult result;
  result.win_rate = static_cast<double>(wins) / total;
  result.tie_rate = static_cast<double>(ties) / total;
  result.lose_rate = static_cast<double>(losses) / total;
  // Equity counts a tie as half a win.
  result.equity = result.win_rate + 0.5 * result.tie_rate;
  result.iterations_run = iterations;
  result.combos_in_range = static_cast<std::uint32_t>(list.combos.size());
  return result;
}

TEST(EquityVsRange, CountsTheSameShowdownsAsThePlainSampler) {
  const ClassWeights range{{"AA", 1.0}, {"KQs", 0.5}, {"T9s", 1.0}, {"72o", 0.25}, {"55", 2.0}};
  struct Case {
    std::vector<std::string> hero;
    std::vector<std::string> board;
  };
  const std::vector<Case> cases{{{"Ac", "Kd"}, {}}, {{"9h", "8h"}, {"7h", "2h", "Kc"}}};
  for (const Case& c : cases) {
    // Preflop and flop cases run 2000 iterations with seed 17, and the results must match exactly,
    // not within a tolerance.
    const auto fast = compute_equity_vs_range(c.hero, c.board, range, 2000, 17);
    ASSERT_TRUE(fast.ok());
    EXPECT_EQ(*fast, plain_heads_up(c.hero, c.board, range, 2000, 17)) << c.hero[0] << c.hero[1];
  }
}

}  // namespace
}  // namespace veltraxin::villains
