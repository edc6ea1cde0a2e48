/*
 * Tests the imported-hand store and its solve links against a temporary database. Hands from the
 * PokerStars fixtures are saved once per room and hand number. Each row keeps derived columns
 * beside the hand's JSON. A rewrite replaces the parsed content while the room, number, raw text
 * and creation time stay. Listings run from the latest played time. A row with broken JSON fails
 * every read that reaches it. Reparse selection and solve links are checked as well.
 */
#include "persistence/imported_hand_store.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hand_history/pokerstars.h"
#include "hand_history/winamax.h"
#include "json/timestamp.h"
#include "support/pokerstars_hands.h"
#include "support/temp_database.h"

namespace veltraxin::persistence {
namespace {

using hand_history::ImportedHand;
using testing::TempDatabase;

// Parses a PokerStars fixture. On failure it records a non-fatal expectation with the parser's
// message and returns a default hand, so the test goes on instead of dereferencing an error
// result.
ImportedHand parsed(std::string_view text) {
  auto hand = hand_history::parse_pokerstars_hand(text);
  EXPECT_TRUE(hand.ok()) << (hand.ok() ? "" : hand.error().message);
  return hand.ok() ? *hand : ImportedHand{};
}

std::vector<std::string> hand_ids(const std::vector<ImportedHand>& hands) {
  std::vector<std::string> ids;
  for (const auto& h : hands) ids.push_back(h.hand_id);
  return ids;
}

// Starts from fixture H1 and turns it into a knockout tournament hand with two bounties, so its
// derived columns include a subformat and bounties JSON.
ImportedHand tournament_hand(std::string hand_id, std::string tournament_id) {
  ImportedHand h = parsed(testing::kHandH1);
  // The id is derived from the hand number (for example "9" gives "t-9"), so several tournament
  // hands built from the same fixture get distinct ids.
  h.id = "t-" + hand_id;
  h.hand_id = std::move(hand_id);
  h.game_type = hand_history::ImportedGameType::Tournament;
  h.tournament_id = std::move(tournament_id);
  h.tournament_subformat = hand_history::TournamentSubFormat::Knockout;
  h.bounties = {{"Hero", 2.5}, {"Villain", 5.0}};
  return h;
}

TEST(ImportedHandStore, a_hand_is_stored_once_per_room_and_number) {
  TempDatabase db;
  ImportedHand h1 = parsed(testing::kHandH1);
  // A save returns true only when it inserted a row; saving the same hand again returns false.
  EXPECT_EQ(save_imported_hand(db.db(), h1).value(), true);
  EXPECT_EQ(save_imported_hand(db.db(), h1).value(), false);

  ImportedHand same_number = h1;
  same_number.id = "another-id";
  same_number.hero_name = "Changed";
  // A new id and hero name do not make a new hand: the room and hand number match an existing row,
  // so nothing is written and the stored hero stays "Hero".
  EXPECT_EQ(save_imported_hand(db.db(), same_number).value(), false);
  EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM imported_hands"), "1");
  EXPECT_EQ(db.scalar("SELECT hero_name FROM imported_hands"), "Hero");

  // The same number in another room is another hand.
  ImportedHand elsewhere = same_number;
  elsewhere.room = hand_history::PokerRoom::Winamax;
  EXPECT_EQ(save_imported_hand(db.db(), elsewhere).value(), true);

  // A load by id gives back a hand equal to the one saved, and an unknown id is a successful empty
  // result rather than an error.
  auto loaded = load_imported_hand(db.db(), h1.id);
  ASSERT_TRUE(loaded.ok());
  EXPECT_EQ(*loaded, h1);
  EXPECT_EQ(load_imported_hand(db.db(), "missing").value(), std::nullopt);
}

TEST(ImportedHandStore, the_row_holds_the_derived_columns) {
  TempDatabase db;
  ImportedHand cash = parsed(testing::kHandH1);
  cash.import_status = hand_history::HandImportStatus::Failed;
  ASSERT_TRUE(save_imported_hand(db.db(), cash).value());
  // The columns are joined with '|' into one scalar. For this cash hand, game_type is "Cash" and
  // played_at is RFC 3339 text with a +00:00 offset.
  EXPECT_EQ(db.scalar("SELECT room || '|' || import_status || '|' || game_type || '|' || "
                      "played_at || '|' || table_name FROM imported_hands"),
            "pokerstars|parsed|Cash|2024-01-15T20:30:00+00:00|Alpha");
  // A cash hand has no subformat or bounties, so both columns are expected to read as NULL.
  EXPECT_EQ(db.scalar("SELECT tournament_subformat FROM imported_hands"), "NULL");
  EXPECT_EQ(db.scalar("SELECT bounties_json FROM imported_hands"), "NULL");

  ImportedHand knockout = tournament_hand("9", "555");
  // Column derivation needs no database. The bounties become a JSON array of player_name/amount
  // objects in the hand's order, with 5.0 written as "5.0".
  EXPECT_EQ(
      derive_imported_hand_columns(knockout),
      (ImportedHandColumns{
          "Tournament", "Knockout",
          R"([{"player_name":"Hero","amount":2.5},{"player_name":"Villain","amount":5.0}])"}));
}

TEST(ImportedHandStore, a_rewrite_keeps_room_number_text_and_creation) {
  TempDatabase db;
  ImportedHand h = parsed(testing::kHandH1);
  ASSERT_TRUE(save_imported_hand(db.db(), h).value());
  std::string created = db.scalar("SELECT created_at FROM imported_hands");

  // The reparsed copy changes the hero, parser version, hand number and raw text. Only the hero
  // and version are expected to reach the row: the number stays "100", and the raw text and
  // created_at stay as first saved.
  ImportedHand reparsed = h;
  reparsed.hero_name = "Renamed";
  reparsed.parser_version = "pokerstars-txt/v3";
  reparsed.hand_id = "999";
  reparsed.raw_text = "other";
  EXPECT_EQ(rewrite_imported_hand(db.db(), reparsed).value(), true);
  EXPECT_EQ(db.scalar("SELECT hero_name || '|' || parser_version || '|' || hand_id || '|' || "
                      "raw_text FROM imported_hands"),
            "Renamed|pokerstars-txt/v3|100|" + h.raw_text);
  EXPECT_EQ(db.scalar("SELECT created_at FROM imported_hands"), created);

  // Rewriting an id that has no row is a successful false, not an error.
  reparsed.id = "not-stored";
  EXPECT_EQ(rewrite_imported_hand(db.db(), reparsed).value(), false);
}

TEST(ImportedHandStore, listings_run_newest_played_first) {
  TempDatabase db;
  // An empty table lists as a successful empty vector.
  auto all = load_all_imported_hands(db.db());
  ASSERT_TRUE(all.ok());
  EXPECT_TRUE(all->empty());

  // The hands are saved out of play order (20:30, 20:50, 20:40), so the expected order 102, 101,
  // 100 can only come from played_at.
  ASSERT_TRUE(save_imported_hand(db.db(), parsed(testing::kHandH1)).value());  // 20:30
  ASSERT_TRUE(save_imported_hand(db.db(), parsed(testing::kHandH3)).value());  // 20:50
  ASSERT_TRUE(save_imported_hand(db.db(), parsed(testing::kHandH2)).value());  // 20:40
  EXPECT_EQ(hand_ids(load_all_imported_hands(db.db()).value()),
            (std::vector<std::string>{"102", "101", "100"}));

  ASSERT_TRUE(save_imported_hand(db.db(), tournament_hand("7", "555")).value());
  ASSERT_TRUE(save_imported_hand(db.db(), tournament_hand("8", "556")).value());
  // Only the hand whose tournament_id is "555" is returned. An unknown tournament gives an empty
  // list.
  EXPECT_EQ(hand_ids(load_tournament_hands(db.db(), "555").value()),
            (std::vector<std::string>{"7"}));
  EXPECT_TRUE(load_tournament_hands(db.db(), "none").value().empty());
}

TEST(ImportedHandStore, a_damaged_row_fails_reads_with_the_json_message) {
  TempDatabase db;
  ImportedHand h = parsed(testing::kHandH1);
  ASSERT_TRUE(save_imported_hand(db.db(), h).value());
  // Replacing hand_json with an object that lacks `id` makes both the list and the single load
  // fail with the same message, which starts with "missing field `id`".
  db.exec("UPDATE imported_hands SET hand_json = '{\"room\":\"PokerStars\"}'");
  auto all = load_all_imported_hands(db.db());
  ASSERT_FALSE(all.ok());
  EXPECT_EQ(all.error().message.rfind("missing field `id`", 0), 0u) << all.error().message;
  auto one = load_imported_hand(db.db(), h.id);
  ASSERT_FALSE(one.ok());
  EXPECT_EQ(one.error().message, all.error().message);
}

TEST(ImportedHandStore, reparse_picks_hands_of_other_versions_oldest_first) {
  TempDatabase db;
  ImportedHand current = parsed(testing::kHandH1);
  ImportedHand old = parsed(testing::kHandH2);
  old.parser_version = "pokerstars-txt/v1";
  ImportedHand unknown = parsed(testing::kHandH3);
  unknown.room = hand_history::PokerRoom::Unknown;
  unknown.parser_version = "";
  for (const auto& h : {current, old, unknown}) ASSERT_TRUE(save_imported_hand(db.db(), h).value());
  // Sets created_at per hand: 100 gets 2024-01-03, 101 gets 2024-01-02, and 102 gets 2024-01-01.
  // This makes the oldest-first order explicit.
  db.exec(
      "UPDATE imported_hands SET created_at = '2024-01-0' || (CASE hand_id WHEN '100' THEN 3 "
      "WHEN '101' THEN 2 ELSE 1 END) || 'T00:00:00+00:00'");

  // H1 carries the current PokerStars version, so it is skipped. H2 (v1) and H3 (empty version)
  // are picked, H3 first because its created_at is the oldest. Each candidate holds the id, hand
  // number and raw text.
  auto stale = load_hands_for_reparse(db.db(), {std::string(hand_history::kPokerStarsParserVersion),
                                                std::string(hand_history::kWinamaxParserVersion)});
  ASSERT_TRUE(stale.ok()) << stale.error().message;
  EXPECT_EQ(*stale, (std::vector<ReparseCandidate>{{unknown.id, "102", unknown.raw_text},
                                                   {old.id, "101", old.raw_text}}));
  // With no current versions given, all three stored hands are candidates.
  EXPECT_EQ(load_hands_for_reparse(db.db(), {}).value().size(), 3u);
}

TEST(HandSolveLinkStore, linking_twice_keeps_and_answers_the_first_link) {
  TempDatabase db;
  ImportedHand h = parsed(testing::kHandH1);
  ASSERT_TRUE(save_imported_hand(db.db(), h).value());

  // Linking the same hand, step and solve again returns the first link unchanged. Its library
  // record id stays null even though the second call passes "lib-9", and only one row exists.
  auto first = save_hand_solve_link(db.db(), h.id, 3, "solve-1", std::nullopt);
  ASSERT_TRUE(first.ok()) << first.error().message;
  auto second = save_hand_solve_link(db.db(), h.id, 3, "solve-1", std::string("lib-9"));
  ASSERT_TRUE(second.ok());
  EXPECT_EQ(*second, *first);
  EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM imported_hand_solve_links"), "1");

  // A different step index makes a separate link with its own id.
  auto other_step = save_hand_solve_link(db.db(), h.id, 4, "solve-1", std::string("lib-9"));
  ASSERT_TRUE(other_step.ok());
  EXPECT_NE(other_step->id, first->id);

  auto links = load_hand_solve_links(db.db(), h.id);
  ASSERT_TRUE(links.ok());
  ASSERT_EQ(links->size(), 2u);
  // In the loaded list, the step-4 link comes first and the first link second.
  EXPECT_EQ((*links)[1], *first);
  EXPECT_EQ((*links)[0].library_record_id, "lib-9");
  EXPECT_TRUE(load_hand_solve_links(db.db(), "none").value().empty());

  // The JSON fields appear in a fixed order, with a missing library record id written as null.
  // Only the part before linked_at's value is checked, because that value is a runtime time.
  std::string text = write_hand_solve_link_json(*first);
  EXPECT_EQ(
      text.find(R"({"id":")" + first->id + R"(","imported_hand_id":")" + h.id +
                R"(","step_index":3,"solve_id":"solve-1","library_record_id":null,"linked_at":")"),
      0u)
      << text;
}

TEST(HandSolveLinkStore, a_link_needs_a_stored_hand_and_survives_a_bad_time) {
  TempDatabase db;
  // A link to a hand that is not stored is refused by the foreign key, and the failed insert
  // leaves no row.
  auto orphan = save_hand_solve_link(db.db(), "no-such-hand", 0, "solve-1", std::nullopt);
  ASSERT_FALSE(orphan.ok());
  EXPECT_NE(orphan.error().message.find("FOREIGN KEY"), std::string::npos)
      << orphan.error().message;
  EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM imported_hand_solve_links"), "0");

  ImportedHand h = parsed(testing::kHandH1);
  ASSERT_TRUE(save_imported_hand(db.db(), h).value());
  ASSERT_TRUE(save_hand_solve_link(db.db(), h.id, 0, "solve-1", std::nullopt).ok());
  // After linked_at is overwritten with unparsable text, the load still succeeds and yields a time
  // later than 2025-01-01 instead of failing.
  db.exec("UPDATE imported_hand_solve_links SET linked_at = 'yesterday'");
  auto links = load_hand_solve_links(db.db(), h.id);
  ASSERT_TRUE(links.ok());
  ASSERT_EQ(links->size(), 1u);
  EXPECT_GT(links->front().linked_at, *json::parse_rfc3339("2025-01-01T00:00:00Z"));
}

}  // namespace
}  // namespace veltraxin::persistence
