#include "nash/class_equity.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <set>
#include <vector>

#include "icm/seeded_draw.h"
#include "nash/equity_matrix.h"
#include "nash/seven_card_rank.h"
#include "solver/evaluator.h"

namespace veltraxin::nash {
namespace {

constexpr HandClass kAces{14, 14, HandClassKind::Pair};
constexpr HandClass kKings{13, 13, HandClassKind::Pair};

// Exact equity of one combo against another over all C(48, 5) boards, scored
// by the postflop evaluator rather than the sampler's own ranking.
double exact_combo_equity(int a1, int a2, int b1, int b2) {
  const std::uint64_t dead = (1ull << a1) | (1ull << a2) | (1ull << b1) | (1ull << b2);
  std::vector<int> live;
  for (int card = 0; card < 52; ++card) {
    if ((dead >> card & 1) == 0) live.push_back(card);
  }
  double wins = 0.0;
  std::uint64_t boards = 0;
  const int n = static_cast<int>(live.size());
  for (int c1 = 0; c1 < n; ++c1)
    for (int c2 = c1 + 1; c2 < n; ++c2)
      for (int c3 = c2 + 1; c3 < n; ++c3)
        for (int c4 = c3 + 1; c4 < n; ++c4)
          for (int c5 = c4 + 1; c5 < n; ++c5) {
            const std::uint64_t board = (1ull << live[c1]) | (1ull << live[c2]) |
                                        (1ull << live[c3]) | (1ull << live[c4]) |
                                        (1ull << live[c5]);
            const std::uint64_t a = solver::evaluate_card_mask(board | 1ull << a1 | 1ull << a2);
            const std::uint64_t b = solver::evaluate_card_mask(board | 1ull << b1 | 1ull << b2);
            wins += a > b ? 1.0 : (a == b ? 0.5 : 0.0);
            ++boards;
          }
  return wins / static_cast<double>(boards);
}

TEST(ClassVsClassEquity, AcesAgainstKingsLiesWithinFourStandardErrorsOfTheExactFigure) {
  // By suit symmetry, AcAd against the six kings combos falls in three
  // patterns: KcKd shares both suits, four combos share one, KhKs none.
  // Cards: Ac 48, Ad 49; Kc 44, Kd 45, Kh 46, Ks 47.
  const double exact = (exact_combo_equity(48, 49, 44, 45) +
                        4 * exact_combo_equity(48, 49, 44, 46) + exact_combo_equity(48, 49, 46, 47)) /
                       6.0;
  EXPECT_NEAR(exact, 0.81946, 5e-5);

  const float sampled = class_vs_class_equity(kAces, kKings, kMatrixSamples,
                                              class_pair_seed(kMatrixSeed, {0, 25}));
  const double sigma = std::sqrt(exact * (1 - exact) / kMatrixSamples);
  EXPECT_NEAR(sampled, exact, 4 * sigma);
}

// The sampling loop as plainly as it can be written: the same draws in the
// same order, each hand ranked by rank_seven_cards. The sampler must give
// bit-identical equities, whatever table it ranks with.
float plain_class_equity(HandClass a, HandClass b, std::uint32_t samples, std::uint64_t seed) {
  const ClassCombos combos_a = expand_hand_class_combos(a);
  const ClassCombos combos_b = expand_hand_class_combos(b);
  icm::SeededGenerator generator(seed);
  std::uint32_t completed = 0;
  double wins = 0.0;
  for (std::uint32_t attempt = 0; completed < samples && attempt < equity_attempt_cap(samples);
       ++attempt) {
    const ClassCombo ca = combos_a.combos[icm::draw_below(generator, combos_a.count)];
    const ClassCombo cb = combos_b.combos[icm::draw_below(generator, combos_b.count)];
    std::array<std::uint8_t, 7> hand_a{ca.hi_card, ca.lo_card};
    std::array<std::uint8_t, 7> hand_b{cb.hi_card, cb.lo_card};
    std::vector<std::uint8_t> dealt{ca.hi_card, ca.lo_card, cb.hi_card, cb.lo_card};
    if (std::set<std::uint8_t>(dealt.begin(), dealt.end()).size() != 4) continue;
    for (std::size_t slot = 2; slot < 7; ++slot) {
      std::uint8_t card = 0;
      do {
        card = static_cast<std::uint8_t>(icm::draw_below(generator, 52));
      } while (std::find(dealt.begin(), dealt.end(), card) != dealt.end());
      dealt.push_back(card);
      hand_a[slot] = hand_b[slot] = card;
    }
    const std::uint32_t rank_a = rank_seven_cards(hand_a), rank_b = rank_seven_cards(hand_b);
    wins += rank_a > rank_b ? 1.0 : (rank_a == rank_b ? 0.5 : 0.0);
    ++completed;
  }
  return completed == 0 ? 0.5f : static_cast<float>(wins / completed);
}

TEST(ClassVsClassEquity, EqualsThePlainLoopRankedRankByRank) {
  const auto& table = hand_class_table();
  // Pairs, suited and offsuit classes, classes sharing ranks (many collided
  // attempts) and flush-heavy suited connectors.
  const std::vector<ClassPair> pairs{{0, 1},   {0, 25},  {1, 2},     {3, 27},    {26, 48},
                                     {69, 70}, {88, 91}, {105, 166}, {150, 168}, {166, 167}};
  for (const ClassPair pair : pairs) {
    const std::uint64_t seed = class_pair_seed(kMatrixSeed, pair);
    EXPECT_EQ(class_vs_class_equity(table[pair.i], table[pair.j], 3000, seed),
              plain_class_equity(table[pair.i], table[pair.j], 3000, seed))
        << pair.i << " vs " << pair.j;
  }
}

TEST(ClassVsClassEquity, RepeatsForItsSeedAndFallsBackToHalfWithoutSamples) {
  const HandClass ak_suited{14, 13, HandClassKind::Suited};
  const HandClass ak_offsuit{14, 13, HandClassKind::Offsuit};
  EXPECT_EQ(class_vs_class_equity(ak_suited, ak_offsuit, 500, 99),
            class_vs_class_equity(ak_suited, ak_offsuit, 500, 99));
  EXPECT_NE(class_vs_class_equity(kAces, kKings, 500, 1),
            class_vs_class_equity(kAces, kKings, 500, 2));
  EXPECT_EQ(class_vs_class_equity(kAces, kKings, 0, 1), 0.5f);
}

TEST(ClassVsClassEquity, AttemptCapIsFourPerSamplePlusSixtyFourSaturating) {
  EXPECT_EQ(equity_attempt_cap(8000), 32'064u);
  EXPECT_EQ(equity_attempt_cap(0), 64u);
  EXPECT_EQ(equity_attempt_cap(UINT32_MAX), UINT32_MAX);
  EXPECT_EQ(equity_attempt_cap(1'073'741'807), 4'294'967'292u);
  EXPECT_EQ(equity_attempt_cap(1'073'741'808), UINT32_MAX);  // 2^32 saturates
}

}  // namespace
}  // namespace veltraxin::nash
