/*
 * Checks the lookups that list, newest first, the hands in which the hero or a named villain held
 * a given hand-class label, each with its preflop scenario, position, stack depth in big blinds
 * and date. It also checks the count of hands per hero alias. hand builds a two-seat hand through
 * the shared make_hand helper, with Hero raising from CO and V calling from BB. Each test
 * therefore varies only dates, cards, showdowns or removed fields.
 */
#include "villains/combo_occurrences.h"

#include <gtest/gtest.h>

#include "villains/hero_aliases.h"
#include "villains/villain_hands.h"

namespace veltraxin::villains {
namespace {

using testing::HandSketch;
using testing::line;
using testing::make_hand;

// V's 3.0 stack is reported below as 150 big blinds.
hand_history::ImportedHand hand(std::string id, std::string date, std::vector<std::string> hero_cards,
                                std::vector<std::pair<std::string, std::vector<std::string>>> shown = {}) {
  HandSketch s;
  s.hand_id = std::move(id);
  s.date = std::move(date);
  s.hero_cards = std::move(hero_cards);
  s.seats = {{"Hero", "CO"}, {"V", "BB"}};
  s.stacks = {{"Hero", 1.5}, {"V", 3.0}};
  s.preflop = line({{"Hero", "raise"}, {"V", "call"}});
  s.shown = std::move(shown);
  return make_hand(s);
}

std::vector<std::string> ids(const std::vector<ComboOccurrence>& occurrences) {
  std::vector<std::string> out;
  for (const auto& o : occurrences) out.push_back(o.hand_id);
  return out;
}

TEST(ComboOccurrences, TheFixtureHandIsFoundByItsExactLabel) {
  const std::vector<hand_history::ImportedHand> hands{testing::fixture_hand_100()};
  // Fixture hand 100 holds AKo for Hero, reported as an open from BTN at 100 big blinds.
  auto found = collect_hero_combo_occurrences(hands, "Hero", "AKo");
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].hand_id, "100");
  EXPECT_EQ(found[0].scenario, PreflopScenario::Open);
  EXPECT_EQ(found[0].position, "BTN");
  EXPECT_EQ(found[0].stack_depth_bb, 100.0);
  EXPECT_EQ(json::to_text(found[0]),
            R"({"hand_id":"100","scenario":"Open","position":"BTN","stack_depth_bb":100.0,)"
            R"("date":"2024-03-01T20:15:00Z"})");
  // The label must match exactly, so lower case, a missing suffix, reversed ranks or the wrong
  // suitedness all find nothing.
  for (const char* label : {"ako", "AK", "KAo", "AKs"}) {
    EXPECT_TRUE(collect_hero_combo_occurrences(hands, "Hero", label).empty()) << label;
  }
}

TEST(ComboOccurrences, NewestFirstWithTiesInTheOrderHandedOver) {
  std::vector<hand_history::ImportedHand> hands{
      hand("old", "2024-01-01T10:00:00Z", {"Qs", "Qd"}),
      hand("tie-a", "2024-02-01T10:00:00Z", {"Qh", "Qc"}),
      hand("new", "2024-03-01T10:00:00Z", {"Qh", "Qd"}),
      hand("tie-b", "2024-02-01T10:00:00Z", {"Qs", "Qc"}),
      hand("other", "2024-05-01T10:00:00Z", {"Js", "Jc"}),
  };
  // Dates sort descending; tie-a and tie-b share a date and keep the order given, and "other",
  // holding jacks, is left out.
  EXPECT_EQ(ids(collect_hero_combo_occurrences(hands, "Hero", "QQ")),
            (std::vector<std::string>{"new", "tie-a", "tie-b", "old"}));
}

TEST(ComboOccurrences, MissingPositionStackOrScenarioLeaveFieldsOrHandsOut) {
  auto bare = hand("bare", "2024-01-01T10:00:00Z", {"As", "Ad"});
  bare.positions.clear();
  bare.blinds.big_blind = 0.0;
  auto unstacked = hand("unstacked", "2024-01-02T10:00:00Z", {"As", "Ad"});
  unstacked.stacks.clear();
  auto no_action = hand("no-action", "2024-01-03T10:00:00Z", {"As", "Ad"});
  no_action.actions_by_street.clear();
  // Without positions or a big blind, a hand stays in with both fields null, and without stacks
  // only the depth is null. Without any actions no scenario is found and the hand is dropped.
  // Newest first puts the later unstacked hand before bare.
  auto found = collect_hero_combo_occurrences(std::vector{bare, unstacked, no_action}, "Hero", "AA");
  ASSERT_EQ(ids(found), (std::vector<std::string>{"unstacked", "bare"}));
  EXPECT_EQ(found[0].position, "CO");
  EXPECT_EQ(found[0].stack_depth_bb, std::nullopt);
  EXPECT_EQ(found[1].position, std::nullopt);
  EXPECT_EQ(found[1].stack_depth_bb, std::nullopt);
}

TEST(ComboOccurrences, AVillainCountsByHisFirstShowdownEntryOnly) {
  std::vector<hand_history::ImportedHand> hands{
      hand("shown", "2024-01-01T10:00:00Z", {"2c", "3c"}, {{"V", {"Ts", "9s"}}}),
      hand("second-entry", "2024-01-02T10:00:00Z", {"2c", "3c"},
           {{"V", {"Kc", "Kd"}}, {"V", {"Ts", "9s"}}}),
      hand("nothing-shown", "2024-01-03T10:00:00Z", {"2c", "3c"}),
  };
  // In second-entry V's first shown cards are KK, so his later T9s entry is ignored, and
  // nothing-shown has no showdown at all.
  auto found = collect_villain_combo_occurrences(hands, "V", "T9s");
  ASSERT_EQ(ids(found), (std::vector<std::string>{"shown"}));
  // V's call of the raise from the BB is reported as DefendCall.
  EXPECT_EQ(found[0].scenario, PreflopScenario::DefendCall);
  EXPECT_EQ(found[0].position, "BB");
  EXPECT_EQ(found[0].stack_depth_bb, 150.0);
}

TEST(HeroAliases, MostHandsFirstThenByteOrder) {
  std::vector<hand_history::ImportedHand> hands;
  auto add = [&](const char* name, int count) {
    for (int i = 0; i < count; ++i) {
      hands.push_back(hand("x", "2024-01-01T10:00:00Z", {}));
      hands.back().hero_name = name;
    }
  };
  add("bob", 2);
  add("alice", 2);
  add("Bob", 2);
  add("Alice", 2);
  add("zed", 3);
  // zed, with three hands, leads; the two-hand names follow in byte order, capitals before lower
  // case.
  auto aliases = list_hero_alias_counts(hands);
  std::vector<std::pair<std::string, std::uint32_t>> got;
  for (const auto& a : aliases) got.emplace_back(a.alias, a.hand_count);
  EXPECT_EQ(got, (std::vector<std::pair<std::string, std::uint32_t>>{
                     {"zed", 3}, {"Alice", 2}, {"Bob", 2}, {"alice", 2}, {"bob", 2}}));
}

}  // namespace
}  // namespace veltraxin::villains
