/*
 * Tests that importing a hand with aggregate_villains_from_hand records its opponents in the
 * villains table and reports how many were sighted. hand_of builds the hand and at parses a time,
 * both feeding that one call. rows then flattens the table into one comparable string. The tests
 * check three things: each opponent counts once per hand and the hero never counts; PokerStars
 * tables with anonymous-looking names collapse into one alias per table; and a failing store write
 * comes back as an error.
 */
#include "persistence/villain_sightings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "persistence/stored_timestamp.h"
#include "persistence/villain_store.h"
#include "support/temp_database.h"

namespace veltraxin::persistence {
namespace {

using hand_history::ImportedHand;
using hand_history::PokerRoom;
using testing::TempDatabase;

// Seats are numbered from 1 in the order of `names`, and duplicate names are kept as separate
// seats so that the tests can check that a repeated player counts only once.
ImportedHand hand_of(PokerRoom room, std::string hero, std::vector<std::string> names,
                     std::optional<std::string> table = "T") {
  ImportedHand hand;
  hand.room = room;
  hand.hero_name = std::move(hero);
  hand.table_name = std::move(table);
  std::uint8_t seat = 1;
  // The seat counter is a uint8_t.
  for (auto& name : names) hand.players.push_back({seat++, std::move(name)});
  return hand;
}

Timestamp at(const char* text) {
  // The parsed optional is dereferenced without a check, so callers pass only literal times that
  // parse.
  return *parse_rfc3339(text);
}

// Every villain row as "site/alias:hands:anonymous", in insertion order.
std::string rows(TempDatabase& t) {
  // group_concat gives NULL on an empty table, and COALESCE turns that into ''. The inner ORDER BY
  // id keeps insertion order.
  return t.scalar(
      "SELECT COALESCE(group_concat(site || '/' || alias || ':' || hands_observed || ':' || "
      "is_anonymous, ' '), '') FROM (SELECT * FROM villains ORDER BY id)");
}

TEST(VillainSightings, every_opponent_once_per_hand_and_never_the_hero) {
  TempDatabase t;
  auto first = aggregate_villains_from_hand(
      t.db(), hand_of(PokerRoom::Winamax, "Hero", {"Hero", "A", "B", "A", "Player12"}),
      at("2024-03-01T10:00:00Z"));
  ASSERT_TRUE(first.ok()) << first.error().message;
  // Five names give three opponents: Hero is dropped and A appears twice, leaving A, B and
  // Player12. On Winamax the Player12 name is not treated as anonymous.
  EXPECT_EQ(*first, (VillainSightings{3, false}));
  auto second = aggregate_villains_from_hand(
      t.db(), hand_of(PokerRoom::Winamax, "Hero", {"A", "Hero"}), at("2024-03-02T11:00:00Z"));
  ASSERT_TRUE(second.ok());
  // A was seen in both hands, so its count is 2, while B and Player12 keep 1.
  EXPECT_EQ(rows(t), "winamax/A:2:0 winamax/B:1:0 winamax/Player12:1:0");

  auto a = load_villain_by_alias(t.db(), "winamax", "A");
  ASSERT_TRUE(a.ok() && *a);
  // first_seen stays at the first hand's time, while last_seen moves to the second hand's time.
  EXPECT_EQ((*a)->first_seen, at("2024-03-01T10:00:00Z"));
  EXPECT_EQ((*a)->last_seen, at("2024-03-02T11:00:00Z"));

  // A hand from PokerRoom::Unknown is still stored, under the site text "unknown".
  ASSERT_TRUE(aggregate_villains_from_hand(t.db(), hand_of(PokerRoom::Unknown, "Hero", {"C"}),
                                           at("2024-03-02T11:00:00Z"))
                  .ok());
  EXPECT_EQ(t.scalar("SELECT site FROM villains WHERE alias = 'C'"), "unknown");
}

TEST(VillainSightings, anonymous_pokerstars_tables_are_one_alias) {
  struct Case {
    std::vector<std::string> names;
    std::optional<std::string> table;
    std::string expected_rows;
  };
  // When any player's name is anonymous-looking, the whole table becomes one anonymous alias,
  // Named included, with the table name as its suffix. A missing table name uses "unknown". Near
  // misses are stored as ordinary villains: no digits, a trailing letter, a space, or upper case.
  const std::vector<Case> cases = {
      {{"Hero", "Player12", "Player7", "Named"}, "T", "pokerstars/Anonymous_PSZoom_T:1:1"},
      {{"Player12", "Hero"}, std::nullopt, "pokerstars/Anonymous_PSZoom_unknown:1:1"},
      {{"Player", "Player1a", "Player 12", "PLAYER12", "Hero"},
       "T",
       "pokerstars/Player:1:0 pokerstars/Player1a:1:0 pokerstars/Player 12:1:0 "
       "pokerstars/PLAYER12:1:0"},
  };
  for (const Case& c : cases) {
    TempDatabase t;
    auto written = aggregate_villains_from_hand(
        t.db(), hand_of(PokerRoom::PokerStars, "Hero", c.names, c.table),
        at("2024-03-01T10:00:00Z"));
    ASSERT_TRUE(written.ok()) << written.error().message;
    EXPECT_EQ(rows(t), c.expected_rows);
  }

  // A second anonymous hand on the table counts on the same alias; a hero
  // with an anonymous-looking name is still not an opponent.
  TempDatabase t;
  for (int i = 0; i < 2; ++i) {
    auto written = aggregate_villains_from_hand(
        t.db(), hand_of(PokerRoom::PokerStars, "Player3", {"Player3", "Player9"}),
        at("2024-03-01T10:00:00Z"));
    ASSERT_TRUE(written.ok());
    // Each of the two hands reports one sighting, flagged anonymous.
    EXPECT_EQ(*written, (VillainSightings{1, true}));
  }
  // Both hands land on the same alias, so hands_observed reaches 2.
  EXPECT_EQ(rows(t), "pokerstars/Anonymous_PSZoom_T:2:1");
  TempDatabase solo;
  // A hero named like an anonymous player does not turn the table anonymous, so Bob is stored
  // under his own name.
  ASSERT_TRUE(aggregate_villains_from_hand(
                  solo.db(), hand_of(PokerRoom::PokerStars, "Player3", {"Player3", "Bob"}),
                  at("2024-03-01T10:00:00Z"))
                  .ok());
  EXPECT_EQ(rows(solo), "pokerstars/Bob:1:0");
}

TEST(VillainSightings, a_store_error_is_returned) {
  TempDatabase t;
  // villain_stats is dropped before villains, leaving no villains table for the write to hit.
  t.exec("DROP TABLE villain_stats");
  t.exec("DROP TABLE villains");
  auto written = aggregate_villains_from_hand(t.db(), hand_of(PokerRoom::Winamax, "Hero", {"A"}),
                                              at("2024-03-01T10:00:00Z"));
  ASSERT_FALSE(written.ok());
  // The returned error message names the villains table.
  EXPECT_NE(written.error().message.find("villains"), std::string::npos) << written.error().message;
}

}  // namespace
}  // namespace veltraxin::persistence
