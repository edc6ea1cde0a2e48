#include "commands/hand_backfill.h"
#include "core/log.h"
#include "hand_history/parser_registry.h"
#include "persistence/imported_hand_store.h"
#include "persistence/tournament_store.h"
#include "support/fixture_edit.h"
#include "support/pokerstars_hands.h"
#include "support/scoped_env.h"
#include "support/temp_database.h"
#include "support/winamax_hands.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace veltraxin::commands {
namespace {

namespace fs = std::filesystem;

hand_history::ImportedHand parsed_hand(std::string_view text) {
  auto parsed =
      hand_history::parse_with_registered_parsers(hand_history::build_parser_registry(), text);
  EXPECT_TRUE(parsed.ok());
  return parsed->hands.front();
}

TEST(HandReparse, RefreshesHandsOfAnOlderParserOnceAndCountsThoseThatNoLongerParse) {
  testing::TempDatabase database;
  auto old_hand = parsed_hand(testing::kHandH1);
  old_hand.parser_version = "pokerstars-txt/v1";
  old_hand.table_name = "stale";
  ASSERT_TRUE(persistence::save_imported_hand(database.db(), old_hand).ok());
  auto current = parsed_hand(testing::kHandH2);
  ASSERT_TRUE(persistence::save_imported_hand(database.db(), current).ok());
  // A row whose raw text now reads as another hand number.
  auto renamed = parsed_hand(testing::kHandH3);
  renamed.parser_version = "pokerstars-txt/v1";
  renamed.hand_id = "999";
  ASSERT_TRUE(persistence::save_imported_hand(database.db(), renamed).ok());

  log::Capture capture;
  auto registry = hand_history::build_parser_registry();
  auto tally = backfill_reparse_hands(database.db(), registry);
  ASSERT_TRUE(tally.ok());
  EXPECT_EQ(tally->refreshed, 1u);
  EXPECT_EQ(tally->failed, 1u);
  EXPECT_TRUE(capture.contains(log::Level::Info, "hand reparse backfill: refreshed=1 failed=1"));
  EXPECT_TRUE(capture.contains(
      log::Level::Warn, "reparse: row " + renamed.id + " produced no hand matching hand_id 999"));

  auto refreshed = persistence::load_imported_hand(database.db(), old_hand.id);
  ASSERT_TRUE(refreshed.ok() && refreshed->has_value());
  EXPECT_EQ((*refreshed)->parser_version, "pokerstars-txt/v8");
  EXPECT_EQ((*refreshed)->table_name, "Alpha");

  // The next start selects only the row that still fails.
  auto again = backfill_reparse_hands(database.db(), registry);
  ASSERT_TRUE(again.ok());
  EXPECT_EQ(again->refreshed, 0u);
  EXPECT_EQ(again->failed, 1u);
}

// Rows an earlier build stored from texts it cut or read otherwise: one that
// read the stray lines after its hand's blank line into the hand, one pasted
// with blank lines between its sections, hands cut before their summary that
// read the next hand into themselves, its first lines dropped, and one that
// read a player's chat as a line of its summary. The start-up re-parse gives
// each its own hand's values, the pasted one whole.
TEST(HandReparse, ARowGetsItsOwnHandsValuesWhateverItsTextHoldsAround) {
  auto without_identity = [](hand_history::ImportedHand hand) {
    hand.id.clear();
    hand.raw_text.clear();
    return hand_history::write_imported_hand_json(hand);
  };
  auto cut = [](std::string_view hand) {
    return std::string(hand.substr(0, hand.find("*** SUMMARY ***")));
  };
  auto headerless = [](std::string_view hand) {
    return std::string(hand.substr(hand.find('\n') + 1));
  };
  auto up_to = [](std::string_view hand, std::string_view end) {
    return std::string(hand.substr(0, hand.find(end) + end.size()));
  };
  auto from = [](std::string_view hand, std::string_view start) {
    return std::string(hand.substr(hand.find(start)));
  };
  struct Case {
    std::string raw_text;
    std::string own_hand;
    std::string_view tag;  // of the build that stored the row
  };
  const Case cases[] = {
      {std::string(testing::kHandH1) + "\n\nTotal pot $999 | Rake $0",
       std::string(testing::kHandH1), "pokerstars-txt/v3"},
      {testing::with(testing::with(testing::kHandH3, "*** FLOP", "\n*** FLOP"), "*** SUMMARY",
                     "\n*** SUMMARY") +
           "\n",
       std::string(testing::kHandH3), "pokerstars-txt/v3"},
      {cut(testing::kHandH2) + "\n" + headerless(testing::kHandH1) + "\n", cut(testing::kHandH2),
       "pokerstars-txt/v4"},
      {cut(testing::kHandW1) + headerless(testing::kHandW2) + "\n", cut(testing::kHandW1),
       "winamax-txt/v5"},
      // Cut hands that read into themselves the other room's hand from its
      // table line, or another hand from its seat list.
      {up_to(testing::kHandH5Names, "Dealt to Hero [Ah Kd]\n") + "\n" +
           from(testing::kHandW3Tournament, "Table: '") + "\n",
       up_to(testing::kHandH5Names, "Dealt to Hero [Ah Kd]\n"), "pokerstars-txt/v5"},
      {up_to(testing::kHandW3Tournament, "*** PRE-FLOP ***\n") +
           from(testing::kHandH2, "Table '") + "\n",
       up_to(testing::kHandW3Tournament, "*** PRE-FLOP ***\n"), "winamax-txt/v6"},
      {up_to(testing::kHandH4AllInPosts, "Bigs: checks\n") + "\n" +
           from(testing::kHandH3, "Seat 1:") + "\n",
       up_to(testing::kHandH4AllInPosts, "Bigs: checks\n"), "pokerstars-txt/v5"},
      // Chat after the summary's last line, which was read as a line of it.
      {testing::with(testing::kHandH3, "Hand #102", "Hand #103") + "\nMid said, \"nh\"\n",
       testing::with(testing::kHandH3, "Hand #102", "Hand #103"), "pokerstars-txt/v7"},
  };
  testing::TempDatabase database;
  std::vector<hand_history::ImportedHand> stored;
  for (const Case& c : cases) {
    auto hand = parsed_hand(c.own_hand);
    hand.raw_text = c.raw_text;
    hand.result.total_pot = 999.0;
    hand.board.clear();
    hand.parser_version = std::string(c.tag);
    ASSERT_TRUE(persistence::save_imported_hand(database.db(), hand).ok());
    stored.push_back(hand);
  }

  auto tally = backfill_reparse_hands(database.db(), hand_history::build_parser_registry());
  ASSERT_TRUE(tally.ok());
  EXPECT_EQ(tally->refreshed, std::size(cases));
  EXPECT_EQ(tally->failed, 0u);
  for (std::size_t i = 0; i < stored.size(); ++i) {
    auto row = persistence::load_imported_hand(database.db(), stored[i].id);
    ASSERT_TRUE(row.ok() && row->has_value());
    EXPECT_EQ((*row)->id, stored[i].id);
    EXPECT_EQ(without_identity(**row),
              without_identity(parsed_hand(std::string(cases[i].own_hand) + "\n\n")));
  }
}

// Rows as an import stores them, from files that leave one, two or three
// blank lines between hands: each row's text holds the blank lines after its
// hand. Re-read at one start, then at a later one from the text the first
// wrote, every value stays as the import stored it, the text and the
// summary's lines included.
TEST(HandReparse, ARowReadAgainKeepsTheValuesItsImportStored) {
  // Each hand with the hand after it in its file.
  const std::pair<std::string_view, std::string_view> files[] = {
      {testing::kHandH1, testing::kHandH2},
      {testing::kHandH3, testing::kHandH2},
      {testing::kHandW1, testing::kHandW2}};
  const auto registry = hand_history::build_parser_registry();
  auto values = [](hand_history::ImportedHand hand) {
    hand.parser_version.clear();
    return hand_history::write_imported_hand_json(hand);
  };
  for (const std::string_view gap : {"\n\n", "\n\n\n", "\n\n\n\n"}) {
    SCOPED_TRACE(::testing::PrintToString(std::string(gap)));
    testing::TempDatabase database;
    std::vector<hand_history::ImportedHand> imported;
    for (const auto& [hand, next] : files) {
      auto parsed = hand_history::parse_with_registered_parsers(
          registry, std::string(hand) + std::string(gap) + std::string(next) + std::string(gap));
      ASSERT_TRUE(parsed.ok()) << parsed.error().message;
      ASSERT_EQ(parsed->hands.size(), 2u);
      imported.push_back(parsed->hands.front());
    }
    for (const hand_history::ImportedHand& hand : imported) {
      ASSERT_TRUE(persistence::save_imported_hand(database.db(), hand).ok());
    }
    for (int start = 0; start < 2; ++start) {
      // Stored by an earlier build.
      database.exec(
          "UPDATE imported_hands SET parser_version = CASE WHEN parser_version LIKE "
          "'pokerstars%' THEN 'pokerstars-txt/v1' ELSE 'winamax-txt/v1' END");
      auto tally = backfill_reparse_hands(database.db(), registry);
      ASSERT_TRUE(tally.ok());
      EXPECT_EQ(tally->refreshed, imported.size());
      for (const hand_history::ImportedHand& hand : imported) {
        auto row = persistence::load_imported_hand(database.db(), hand.id);
        ASSERT_TRUE(row.ok() && row->has_value());
        EXPECT_EQ(values(**row), values(hand));
      }
    }
  }
}

// A Winamax tournament hand whose table line a client wrote without its
// colon, stored by a build that read no table name there: its row carries no
// table name and the hand id's first figure as its tournament. The start-up
// re-read gives it its table's name and tournament, where the tournament's
// other hands are.
TEST(HandReparse, AWinamaxRowStoredWithoutItsTableNameJoinsItsTournament) {
  testing::TempDatabase database;
  auto hand = parsed_hand(testing::with(testing::kHandW3Tournament, "Table: '", "Table '"));
  hand.parser_version = "winamax-txt/v8";
  hand.table_name.reset();
  hand.tournament_id = "2271234567";
  ASSERT_TRUE(persistence::save_imported_hand(database.db(), hand).ok());

  auto tally = backfill_reparse_hands(database.db(), hand_history::build_parser_registry());
  ASSERT_TRUE(tally.ok());
  EXPECT_EQ(tally->refreshed, 1u);
  EXPECT_EQ(database.scalar("SELECT parser_version || ' ' || table_name || ' ' || tournament_id "
                            "FROM imported_hands"),
            "winamax-txt/v9 Hold'em Sunday(123703551)#07 123703551");
  auto tournament = persistence::load_tournament_hands(database.db(), "123703551");
  ASSERT_TRUE(tournament.ok());
  ASSERT_EQ(tournament->size(), 1u);
  EXPECT_EQ(tournament->front().id, hand.id);
}

// Rows whose rewrite the database could not take (another process kept the
// file locked past the wait) keep their old tag and are each reported; the
// next start refreshes them.
TEST(HandReparse, RowsALockedFileRefusedAreTriedAgainAtTheNextStart) {
  testing::TempDatabase database;
  std::vector<std::string> ids;
  for (std::string_view text : {testing::kHandH1, testing::kHandH2}) {
    auto hand = parsed_hand(text);
    hand.parser_version = "pokerstars-txt/v3";
    ASSERT_TRUE(persistence::save_imported_hand(database.db(), hand).ok());
    ids.push_back(hand.id);
  }
  database.db().set_busy_timeouts(persistence::kBusyTimeoutMs, 300);
  persistence::Database holder;
  ASSERT_TRUE(holder.open(database.file()).ok());
  ASSERT_TRUE(testing::exec_sql(holder, "BEGIN IMMEDIATE").ok());
  const auto registry = hand_history::build_parser_registry();
  {
    log::Capture capture;
    auto refused = backfill_reparse_hands(database.db(), registry);
    ASSERT_TRUE(refused.ok());
    EXPECT_EQ(refused->refreshed, 0u);
    EXPECT_EQ(refused->failed, 2u);
    for (const std::string& id : ids) {
      EXPECT_TRUE(capture.contains(log::Level::Warn,
                                   "reparse: row " + id + " update failed: database is locked"));
    }
  }
  EXPECT_EQ(database.scalar("SELECT group_concat(DISTINCT parser_version) FROM imported_hands"),
            "pokerstars-txt/v3");

  ASSERT_TRUE(testing::exec_sql(holder, "ROLLBACK").ok());
  auto next_start = backfill_reparse_hands(database.db(), registry);
  ASSERT_TRUE(next_start.ok());
  EXPECT_EQ(next_start->refreshed, 2u);
  EXPECT_EQ(next_start->failed, 0u);
}

void write_file(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

TEST(SummaryScan, FindsSummariesDeepBelowTheWinamaxFolderAndWalksALinkCycleOnce) {
  testing::TempDatabase database;
  testing::TempFolder roaming;
  const fs::path accounts = roaming.path() / "Winamax" / "documents" / "accounts";
  write_file(accounts / "me" / "history" / "2024" / "x_summary.txt",
             "\xEF\xBB\xBFWinamax Poker - Tournament summary : Freeroll(123456)\n"
             "Prizepool : 1 000,00 \xE2\x82\xAC\n");
  write_file(accounts / "me" / "Y_Summary.txt",
             "Winamax Poker - Tournament summary : Other(777)\nPrizepool : 5,00 \xE2\x82\xAC\n");
  fs::create_directory_symlink(accounts, accounts / "me" / "loop");

  {
    testing::ScopedEnv set_roaming("APPDATA", roaming.path().string());
    testing::ScopedEnv no_local("LOCALAPPDATA", std::nullopt);
    EXPECT_EQ(scan_tournament_summaries_at_startup(database.db()), 1u);
  }

  auto pool = persistence::load_prize_pool(database.db(), "123456");
  ASSERT_TRUE(pool.ok() && pool->has_value());
  EXPECT_EQ((*pool)->prize_pool_cents, 100000);
  auto other = persistence::load_prize_pool(database.db(), "777");
  ASSERT_TRUE(other.ok());
  EXPECT_FALSE(other->has_value());
}

}  // namespace
}  // namespace veltraxin::commands
