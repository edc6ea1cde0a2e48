#include "commands/hand_backfill.h"
#include "core/log.h"
#include "hand_history/parser_registry.h"
#include "persistence/imported_hand_store.h"
#include "persistence/tournament_store.h"
#include "support/pokerstars_hands.h"
#include "support/scoped_env.h"
#include "support/temp_database.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace veltraxin::commands {
namespace {

namespace fs = std::filesystem;

hand_history::ImportedHand parsed_hand(std::string_view text) {
  auto parsed = hand_history::parse_with_registered_parsers(hand_history::build_parser_registry(),
                                                            text);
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
      log::Level::Warn,
      "reparse: row " + renamed.id + " produced no hand matching hand_id 999"));

  auto refreshed = persistence::load_imported_hand(database.db(), old_hand.id);
  ASSERT_TRUE(refreshed.ok() && refreshed->has_value());
  EXPECT_EQ((*refreshed)->parser_version, "pokerstars-txt/v3");
  EXPECT_EQ((*refreshed)->table_name, "Alpha");

  // The next start selects only the row that still fails.
  auto again = backfill_reparse_hands(database.db(), registry);
  ASSERT_TRUE(again.ok());
  EXPECT_EQ(again->refreshed, 0u);
  EXPECT_EQ(again->failed, 1u);
}

// A row stored when the text after a hand's blank line was still read into
// the hand: the start-up re-parse gives it its own hand's values.
TEST(HandReparse, ARowHoldingTextAfterItsHandGetsItsOwnHandsValues) {
  testing::TempDatabase database;
  auto stored = parsed_hand(std::string(testing::kHandH1) + "\n\nTotal pot $999 | Rake $0\n");
  stored.raw_text = std::string(testing::kHandH1) + "\n\nTotal pot $999 | Rake $0";
  stored.result.total_pot = 999.0;
  stored.parser_version = "pokerstars-txt/v2";
  ASSERT_TRUE(persistence::save_imported_hand(database.db(), stored).ok());

  auto tally = backfill_reparse_hands(database.db(), hand_history::build_parser_registry());
  ASSERT_TRUE(tally.ok());
  EXPECT_EQ(tally->refreshed, 1u);
  EXPECT_EQ(tally->failed, 0u);
  auto own = parsed_hand(std::string(testing::kHandH1) + "\n\n");
  own.id = stored.id;
  auto row = persistence::load_imported_hand(database.db(), stored.id);
  ASSERT_TRUE(row.ok() && row->has_value());
  EXPECT_EQ(**row, own);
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
