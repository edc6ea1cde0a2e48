/*
 * Checks the table of 169 preflop hand classes: their fixed order and labels, how each class
 * expands into concrete two-card combos, and the combo weights. Cards are numbered (rank − 2) × 4
 * + suit, so card / 4 is the rank index and card % 4 the suit, and the tests below depend on that
 * numbering.
 */
#include "nash/hand_classes.h"

#include <gtest/gtest.h>

#include <numeric>
#include <set>

namespace veltraxin::nash {
namespace {

TEST(HandClassTable, ClassesStandInTheirFixedOrder) {
  const auto& table = hand_class_table();
  ASSERT_EQ(table.size(), kClassCount);
  // Ranks run from A down. Each rank gives its pair, then for every lower rank, high to low, a
  // suited and an offsuit class. The ace block holds 1 + 12 × 2 = 25 classes, so KK is 25; the
  // king block holds 1 + 11 × 2 = 23, so QQ is 48.
  const std::vector<std::pair<std::size_t, std::string>> cases{
      {0, "AA"},   {1, "AKs"},  {2, "AKo"},  {3, "AQs"},  {4, "AQo"},  {24, "A2o"},
      {25, "KK"},  {26, "KQs"}, {48, "QQ"},  {69, "JJ"},  {88, "TT"},  {105, "99"},
      {120, "88"}, {133, "77"}, {144, "66"}, {153, "55"}, {160, "44"}, {165, "33"},
      {166, "32s"}, {167, "32o"}, {168, "22"}};
  for (const auto& [index, label] : cases) {
    EXPECT_EQ(format_hand_class_label(table[index]), label) << "class " << index;
  }
  // A rank outside 2..14 is printed as '?'.
  EXPECT_EQ(format_hand_class_label({15, 2, HandClassKind::Offsuit}), "?2o");
}

TEST(HandClassTable, CombosCoverEveryTwoCardHandOnce) {
  std::set<std::pair<int, int>> seen;
  double weights = 0.0;
  for (const HandClass& hand_class : hand_class_table()) {
    const ClassCombos combos = expand_hand_class_combos(hand_class);
    // A class expands to exactly as many combos as its weight: 6 for a pair, 4 suited, 12 offsuit.
    EXPECT_EQ(static_cast<double>(combos.count), class_combo_weight(hand_class));
    weights += class_combo_weight(hand_class);
    for (std::size_t k = 0; k < combos.count; ++k) {
      const auto [hi, lo] = combos.combos[k];
      EXPECT_NE(hi, lo);
      // Because card / 4 is the rank index, this checks that hi_card holds the higher or equal
      // rank.
      EXPECT_GE(hi / 4, lo / 4) << "the higher rank's card comes first";
      seen.insert({std::min(hi, lo), std::max(hi, lo)});
    }
  }
  // 1326 = 52 × 51 / 2, so the classes together cover every two-card hand, and no hand appears in
  // two classes.
  EXPECT_EQ(seen.size(), 1326u);
  EXPECT_EQ(weights, kTotalCombos);
  const auto& all = class_combo_weights();
  EXPECT_EQ(std::accumulate(all.begin(), all.end(), 0.0), kTotalCombos);
}

TEST(HandClassTable, CombosComeInSuitOrder) {
  // Aces are rank 14: card (14 - 2) * 4 + suit = 48 + suit; kings 44 + suit.
  const ClassCombos aces = expand_hand_class_combos({14, 14, HandClassKind::Pair});
  const std::vector<std::pair<int, int>> pair_order{{48, 49}, {48, 50}, {48, 51},
                                                    {49, 50}, {49, 51}, {50, 51}};
  // Pair combos come in lexicographic suit order: suit 0 with 1, 2, 3, then suit 1 with 2, 3, then
  // suit 2 with 3.
  ASSERT_EQ(aces.count, 6);
  for (std::size_t k = 0; k < 6; ++k) {
    const std::pair<int, int> combo{aces.combos[k].hi_card, aces.combos[k].lo_card};
    EXPECT_EQ(combo, pair_order[k]);
  }
  const ClassCombos offsuit = expand_hand_class_combos({14, 13, HandClassKind::Offsuit});
  ASSERT_EQ(offsuit.count, 12);
  for (std::size_t k = 0; k < 12; ++k) {
    // Offsuit combos never share a suit, which is why there are 12 of them (4 × 3).
    EXPECT_NE(offsuit.combos[k].hi_card % 4, offsuit.combos[k].lo_card % 4);
  }
  EXPECT_EQ(offsuit.combos[0].hi_card, 48);  // Ac Kd first
  EXPECT_EQ(offsuit.combos[0].lo_card, 45);
  const ClassCombos suited = expand_hand_class_combos({14, 13, HandClassKind::Suited});
  ASSERT_EQ(suited.count, 4);
  // The fourth and last suited combo uses suit 3 on both cards.
  EXPECT_EQ(suited.combos[3].hi_card, 51);
  EXPECT_EQ(suited.combos[3].lo_card, 47);
}

}  // namespace
}  // namespace veltraxin::nash
