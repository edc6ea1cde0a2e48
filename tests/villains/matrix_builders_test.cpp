/*
 * Checks the 13×13 hand-class grid layout and the two matrix builders. Hands built with make_hand
 * go into build_hero_matrix or build_villain_matrix with a player name, an optional position and a
 * preflop scenario. The tests then compare per-cell counts, the matrix's observed_count and its
 * scenario_participation_count. count_at and cell_sum read cells through matrix_cell_of, so the
 * layout test's label-to-cell round trip is what the counting tests stand on.
 */
#include "villains/villain_matrix.h"

#include <gtest/gtest.h>

#include "villains/villain_hands.h"

namespace veltraxin::villains {
namespace {

using testing::HandSketch;
using testing::line;
using testing::make_hand;

// A label that matrix_cell_of rejects reads as 0, so a zero here does not tell an empty cell from
// a bad label.
std::uint32_t count_at(const VillainMatrix& m, std::string_view label) {
  auto cell = matrix_cell_of(label);
  return cell ? m.cells[cell->first][cell->second].observed_count : 0;
}

// Set against the matrix's own observed_count, this total shows whether some counted hands found
// no cell.
std::uint32_t cell_sum(const VillainMatrix& m) {
  std::uint32_t sum = 0;
  for (const auto& row : m.cells) {
    for (const auto& cell : row) sum += cell.observed_count;
  }
  return sum;
}

// Rows and columns run by rank from ace (0) down to two (12), and the higher rank is written
// first. For example, [5][8] is row 9 and column 6, and above the diagonal that gives "96s".
TEST(MatrixLayout, LabelsPlacePairsOnTheDiagonalSuitedAboveOffsuitBelow) {
  VillainMatrix m = empty_matrix(std::nullopt, PreflopScenario::Open);
  ASSERT_EQ(m.cells.size(), 13u);
  EXPECT_EQ(m.cells[0][0].combo_label, "AA");
  EXPECT_EQ(m.cells[0][1].combo_label, "AKs");
  EXPECT_EQ(m.cells[1][0].combo_label, "AKo");
  EXPECT_EQ(m.cells[12][12].combo_label, "22");
  EXPECT_EQ(m.cells[5][8].combo_label, "96s");
  for (std::size_t r = 0; r < 13; ++r) {
    for (std::size_t c = 0; c < 13; ++c) {
      EXPECT_EQ(matrix_cell_of(m.cells[r][c].combo_label), (std::pair{r, c}));
    }
  }
  // Only the exact case, rank order and suffix form map to a cell; a trailing space is enough to
  // reject a label.
  for (const char* label : {"aks", "KAs", "AK", "AKx", "A", "AAA", "AKs "}) {
    EXPECT_EQ(matrix_cell_of(label), std::nullopt) << label;
  }
}

TEST(HeroMatrix, CountsQualifyingHandsEvenWhenTheirCardsNameNoClass) {
  // Hero raises first and V folds, which puts every hand of this helper in the Open scenario for
  // Hero.
  auto open_hand = [](std::string id, std::vector<std::string> cards, std::string position) {
    HandSketch s;
    s.hand_id = std::move(id);
    s.hero_cards = std::move(cards);
    s.seats = {{"Hero", std::move(position)}, {"V", "BB"}};
    s.preflop = line({{"Hero", "raise"}, {"V", "fold"}});
    return make_hand(s);
  };
  std::vector<hand_history::ImportedHand> hands{
      open_hand("1", {"Ah", "Kd"}, "BTN"),
      open_hand("2", {"Ah", "Kh"}, "CO"),
      open_hand("3", {"Ah", "Kd", "2c"}, "BTN"),  // three cards: skipped
      open_hand("4", {"Xx", "Kd"}, "BTN"),        // counted, no cell
      open_hand("5", {"Ah", "Kd"}, ""),           // no recorded position
  };
  hands.push_back(hands[0]);
  // Same cards and seats, but the hand belongs to another player, so it must not count for "Hero".
  hands.back().hero_name = "Other";  // someone else's hand

  // Hands 1, 2, 4 and 5 participate and are observed (4), while the three-card hand 3 is left out
  // of both. Hand 4 has no cell, so the cells sum to 3. AKo gets 2 from hands 1 and 5.
  VillainMatrix all = build_hero_matrix(hands, "Hero", std::nullopt, PreflopScenario::Open);
  EXPECT_EQ(all.scenario_participation_count, 4u);
  EXPECT_EQ(all.observed_count, 4u);
  EXPECT_EQ(count_at(all, "AKo"), 2u);
  EXPECT_EQ(count_at(all, "AKs"), 1u);
  EXPECT_EQ(cell_sum(all), 3u);

  // Only hands 1 and 4 seat Hero on BTN, since hand 5 records no position. Hand 4 fills no cell,
  // so AKo is 1.
  VillainMatrix button = build_hero_matrix(hands, "Hero", "BTN", PreflopScenario::Open);
  EXPECT_EQ(button.position, "BTN");
  EXPECT_EQ(button.scenario_participation_count, 2u);
  EXPECT_EQ(count_at(button, "AKo"), 1u);

  EXPECT_EQ(build_hero_matrix(hands, "Hero", std::nullopt, PreflopScenario::Limp),
            empty_matrix(std::nullopt, PreflopScenario::Limp));
}

// Each hand has V calling Hero's raise, so all four match DefendCall. Only hand 2's first V entry
// names a class (98s): hand 1 shows nothing, hand 3 shows only Hero, and hand 4 shows one card.
TEST(VillainMatrix, OnlyShownHandsFillCellsButEveryMatchingHandParticipates) {
  auto defend = [](std::string id, std::vector<std::pair<std::string, std::vector<std::string>>> shown) {
    HandSketch s;
    s.hand_id = std::move(id);
    s.hero_cards = {"Ah", "Kd"};
    s.seats = {{"Hero", "BTN"}, {"V", "BB"}};
    s.preflop = line({{"Hero", "raise"}, {"V", "call"}});
    s.shown = std::move(shown);
    return make_hand(s);
  };
  std::vector<hand_history::ImportedHand> hands{
      defend("1", {}),
      defend("2", {{"V", {"9s", "8s"}}, {"V", {"2c", "3d"}}}),  // only the first entry counts
      defend("3", {{"Hero", {"Ah", "Kd"}}}),
      defend("4", {{"V", {"9s"}}}),  // one card: no class
  };
  VillainMatrix m = build_villain_matrix(hands, "V", std::nullopt, PreflopScenario::DefendCall);
  EXPECT_EQ(m.scenario_participation_count, 4u);
  EXPECT_EQ(m.observed_count, 1u);
  EXPECT_EQ(count_at(m, "98s"), 1u);
  EXPECT_EQ(cell_sum(m), 1u);

  // With no hands, the result is the empty grid, still carrying the requested position and
  // scenario.
  EXPECT_EQ(build_villain_matrix({}, "V", "SB", PreflopScenario::Other),
            empty_matrix("SB", PreflopScenario::Other));
  // Player names compare case-sensitively, so "v" matches no seat.
  EXPECT_EQ(build_villain_matrix(hands, "v", std::nullopt, PreflopScenario::DefendCall)
                .scenario_participation_count,
            0u);
}

}  // namespace
}  // namespace veltraxin::villains
