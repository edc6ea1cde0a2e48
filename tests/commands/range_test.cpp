/*
 * Exercises how hand-class weights become per-combo weights, and how single combos are edited,
 * filtered against a board, counted and imported from JSON. Combo maps are compared through
 * sorted, so the order the range stores them in never matters. Across these tests, a weight above
 * one clamps to one, while a weight of zero, below zero or NaN leaves the combo out. Labels that
 * name no real two-card hand are skipped, left unchanged or refused, depending on the operation.
 */
#include "commands/range.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>

#include "domain/card.h"

namespace veltraxin::commands {
namespace {

// Every card of the full deck in its formatted text, the card list create_range draws combos from
// when no card is dead.
std::vector<std::string> deck_texts() {
  std::vector<std::string> texts;
  for (const domain::Card& card : domain::build_full_deck())
    texts.push_back(domain::format_card(card));
  return texts;
}

// Copies the combos into an ordered std::map so equality checks do not depend on the range's
// storage order.
std::map<std::string, double> sorted(const domain::PlayerRange& range) {
  return {range.combos.begin(), range.combos.end()};
}

TEST(CreateRange, spreads_class_weights_over_available_combos) {
  const RangeResult aces = create_range({{"AA", 1.0}}, deck_texts());
  EXPECT_EQ(sorted(aces.range), (std::map<std::string, double>{{"AcAd", 1.0},
                                                               {"AcAh", 1.0},
                                                               {"AcAs", 1.0},
                                                               {"AdAh", 1.0},
                                                               {"AdAs", 1.0},
                                                               {"AhAs", 1.0}}));
  EXPECT_EQ(aces.combo_count, 6u);

  // Suited keys come out king first, as in KcAc, while the pair keys above run in suit order.
  const RangeResult suited = create_range({{"AKs", 1.0}}, deck_texts());
  EXPECT_EQ(sorted(suited.range), (std::map<std::string, double>{
                                      {"KcAc", 1.0}, {"KdAd", 1.0}, {"KhAh", 1.0}, {"KsAs", 1.0}}));

  struct Case {
    const char* name;
    ClassWeights weights;
    std::vector<std::string> cards;
    std::size_t at_one;
    std::size_t at_half;
  };
  std::vector<std::string> no_ace_of_hearts = deck_texts();
  // Removing Ah drops AhKh from AKs (4 to 3) and the three Ah-led offsuit combos from AKo (12 to
  // 9).
  std::erase(no_ace_of_hearts, "Ah");
  std::vector<std::string> with_junk = deck_texts();
  // Junk goes in front: xx and 10h are no card, AH has an upper-case suit, and As repeats a deck
  // card, yet AA must still yield exactly six combos.
  with_junk.insert(with_junk.begin(), {"xx", "10h", "AH", "As"});
  // When a class is listed twice the later weight replaces the earlier, so AKs ends at 1.0 with
  // none at 0.5. An unknown label such as XYz is skipped while the AA beside it still gets its six
  // combos.
  const std::vector<Case> cases = {
      {"suited and offsuit", {{"AKs", 1.0}, {"AKo", 0.5}}, deck_texts(), 4, 12},
      {"without the ace of hearts", {{"AKs", 1.0}, {"AKo", 0.5}}, no_ace_of_hearts, 3, 9},
      {"later pair wins", {{"AKs", 0.5}, {"AKs", 1.0}}, deck_texts(), 4, 0},
      {"weights clamp to one", {{"QQ", 1.5}}, deck_texts(), 6, 0},
      {"negative weight leaves the class out", {{"QQ", -1.0}, {"JJ", 0.0}}, deck_texts(), 0, 0},
      {"unknown labels are never looked up", {{"XYz", 1.0}, {"AA", 0.5}}, deck_texts(), 0, 6},
      {"texts that are no card, and a repeated card, are skipped", {{"AA", 1.0}}, with_junk, 6, 0},
      {"no weights, no range", {}, deck_texts(), 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const RangeResult result = create_range(c.weights, c.cards);
    // Counts combos whose weight equals w exactly, which works because every weight expected here
    // is 1.0 or 0.5.
    const auto count = [&](double w) {
      return static_cast<std::size_t>(std::count_if(result.range.combos.begin(),
                                                    result.range.combos.end(),
                                                    [&](const auto& e) { return e.second == w; }));
    };
    EXPECT_EQ(count(1.0), c.at_one);
    EXPECT_EQ(count(0.5), c.at_half);
    // combo_count must equal the number of stored combos, so no class is counted without being
    // stored.
    EXPECT_EQ(result.combo_count, c.at_one + c.at_half);
    EXPECT_EQ(result.range.combos.size(), c.at_one + c.at_half);
  }
}

TEST(UpdateComboWeight, sets_clamps_removes_or_ignores) {
  domain::PlayerRange range;
  range.combos["AcAd"] = 1.0;
  // AhKd is stored under the key KdAh, so the later calls may name the combo in either order.
  const domain::PlayerRange set = update_combo_weight(range, "AhKd", 0.3);
  EXPECT_EQ(sorted(set), (std::map<std::string, double>{{"AcAd", 1.0}, {"KdAh", 0.3}}));
  EXPECT_EQ(sorted(update_combo_weight(set, "KdAh", 7.0)).at("KdAh"), 1.0);
  EXPECT_EQ(sorted(update_combo_weight(set, "AhKd", 0.0)), sorted(range));
  EXPECT_EQ(sorted(update_combo_weight(set, "KdAh", -2.0)), sorted(range));
  EXPECT_EQ(sorted(update_combo_weight(set, "KdAh", std::nan(""))), sorted(range));
  // A label that is too short or uses an upper-case suit leaves the range equal to its input
  // rather than failing.
  EXPECT_EQ(update_combo_weight(set, "AhK", 0.5), set);
  EXPECT_EQ(update_combo_weight(set, "AhKH", 0.5), set);
  // One card twice is no hand anyone holds.
  EXPECT_EQ(update_combo_weight(set, "AhAh", 0.5), set);
}

TEST(RemoveBlockedCombos, drops_board_blocked_and_unreadable_keys) {
  domain::PlayerRange range;
  for (const char* key : {"AcAh", "KdKs", "2c3c", "QsQh", "9h9s", "junk", "KdAs"})
    range.combos[key] = 0.5;
  // Ah, Kd and 2c knock out AcAh, KdKs, 2c3c and KdAs, zz is ignored as a board card, and the
  // unreadable key junk is dropped, leaving only QsQh and 9h9s.
  const domain::PlayerRange left = remove_blocked_combos(range, {"Ah", "zz", "Kd", "2c"});
  EXPECT_EQ(sorted(left), (std::map<std::string, double>{{"QsQh", 0.5}, {"9h9s", 0.5}}));
}

TEST(LiveCombos, CountOnlyDistinctRealHandsTheBoardLeavesPossible) {
  const domain::Board board{{*domain::parse_card("Ks"), *domain::parse_card("9d"),
                             *domain::parse_card("5c")},
                            domain::Street::Flop};
  struct Case {
    std::string name;
    std::vector<std::pair<std::string, double>> combos;
    std::uint64_t expected;
  };
  // On the board Ks 9d 5c, KsQs and 9d9c share a board card, so only AhAd counts. AhKd and KdAh
  // name one hand and are counted once.
  const std::vector<Case> cases = {
      {"real hands", {{"AhAd", 1.0}, {"QcJc", 0.5}}, 2},
      {"no card", {{"XxYy", 1.0}, {"Zz11", 1.0}, {"AhK", 1.0}}, 0},
      {"one card twice", {{"KhKh", 1.0}}, 0},
      {"a board card", {{"KsQs", 1.0}, {"9d9c", 1.0}, {"AhAd", 1.0}}, 1},
      {"one hand named in both orders", {{"AhKd", 1.0}, {"KdAh", 1.0}}, 1},
      {"weight zero, negative or not a number",
       {{"AhAd", 0.0}, {"AcAd", -1.0}, {"AsAd", std::nan("")}},
       0},
  };
  for (const auto& c : cases) {
    domain::PlayerRange range;
    for (const auto& [key, weight] : c.combos) range.combos[key] = weight;
    EXPECT_EQ(count_live_combos(range, board), c.expected) << c.name;
  }
}

TEST(ImportRangeJson, RefusesLabelsThatNameNoHandAndKeepsWeightsInRange) {
  struct Case {
    std::string text;
    std::optional<std::map<std::string, double>> expected;  // none: imports as no range
    std::string error;                                      // set: refused with this text
  };
  // A 1.5 weight clamps to 1 while 0 and -2 are dropped. Any bad label refuses the whole import,
  // with that label in the message. Truncated JSON is not an error but imports as no range.
  const std::vector<Case> cases = {
      {R"({"combos":{"AhKs":0.5,"QcQd":1}})", {{{"AhKs", 0.5}, {"QcQd", 1.0}}}, ""},
      {R"({"combos":{"AhKs":1.5,"QcQd":0,"JcJd":-2}})", {{{"AhKs", 1.0}}}, ""},
      {R"({"combos":{"AhKs":1,"XxYy":1}})", std::nullopt, "invalid combo label: XxYy"},
      {R"({"combos":{"KhKh":1}})", std::nullopt, "invalid combo label: KhKh"},
      {R"({"combos":)", std::nullopt, ""},
  };
  for (const auto& c : cases) {
    auto imported = import_range_json(c.text);
    if (!c.error.empty()) {
      ASSERT_FALSE(imported.ok()) << c.text;
      EXPECT_EQ(imported.error().message, c.error);
      continue;
    }
    ASSERT_TRUE(imported.ok()) << c.text;
    ASSERT_EQ(imported->has_value(), c.expected.has_value()) << c.text;
    if (c.expected) {
      EXPECT_EQ(sorted(**imported), *c.expected) << c.text;
    }
  }
}

}  // namespace
}  // namespace veltraxin::commands
