#include "commands/library.h"

#include <gtest/gtest.h>

#include "core/log.h"
#include "domain/tree_builder.h"
#include "persistence/solve_library_store.h"
#include "support/temp_database.h"

namespace veltraxin::commands {
namespace {

using testing::TempDatabase;

TEST(CheckSolveResumable, NoneWhenNothingStoredOrTheTableCannotBeRead) {
  TempDatabase db;
  EXPECT_FALSE(check_solve_resumable(db.db(), "hash").has_value());
  db.exec(
      "INSERT INTO solve_checkpoints VALUES ('c', 's', 'hash', 42, x'00', x'00', 1, "
      "'2024-01-01T00:00:00+00:00')");
  EXPECT_EQ(check_solve_resumable(db.db(), "hash"), 42);

  db.exec("DROP TABLE solve_checkpoints");
  log::Capture capture;
  EXPECT_FALSE(check_solve_resumable(db.db(), "hash").has_value());
  EXPECT_TRUE(capture.contains(log::Level::Warn,
                               "Error checking for checkpoint: no such table: solve_checkpoints"));
}

TEST(LocalSolveRecord, UnknownIdIsNoneNotAnError) {
  TempDatabase db;
  auto record = load_local_solve_record(db.db(), "nobody");
  ASSERT_TRUE(record.ok());
  EXPECT_FALSE(record->has_value());
}

TEST(ListSolveLibrary, NoFilterListsTheFirstFiftyNewestFirst) {
  TempDatabase db;
  db.exec(
      "WITH RECURSIVE n(i) AS (SELECT 10 UNION ALL SELECT i + 1 FROM n WHERE i < 69) "
      "INSERT INTO solve_library (id, exact_fingerprint, family_fingerprint, created_at, "
      "updated_at, source_kind, sync_state, solve_status, spot_json, tree_json, range_oop_json, "
      "range_ip_json, state_json, strategy_json, ev_json) SELECT 'id' || i, 'e' || i, 'f', "
      "'2024-05-01T10:00:' || i || '+00:00', '2024-05-01T10:' || i || ':00+00:00', "
      "'solved_local', 'local_only', 'exact_local', '', '', '', '', '', '', '' FROM n");
  auto page = list_solve_library(db.db(), std::nullopt);
  ASSERT_TRUE(page.ok()) << page.error().message;
  EXPECT_EQ(page->total, 60u);
  ASSERT_EQ(page->items.size(), 50u);
  EXPECT_EQ(page->items.front().id, "id69");
  EXPECT_EQ(page->items.back().id, "id20");
}

TEST(LookupLocalSolve, UnsolvedSpotHasFingerprintsAndNothingStored) {
  TempDatabase db;
  domain::SpotConfig spot;
  spot.stack_effective = 100;
  spot.pot_initial = 10;
  auto tree = domain::build_game_tree(spot, domain::default_bet_size_rule());
  domain::PlayerRange oop{{{"AsKs", 1.0}}};
  domain::PlayerRange ip{{{"QhQd", 1.0}}};
  auto lookup = lookup_local_solve(db.db(), spot, tree, oop, ip);
  ASSERT_TRUE(lookup.ok()) << lookup.error().message;
  EXPECT_EQ(lookup->exact_fingerprint.size(), 64u);
  EXPECT_EQ(lookup->family_fingerprint.size(), 64u);
  EXPECT_NE(lookup->exact_fingerprint, lookup->family_fingerprint);
  EXPECT_FALSE(lookup->exact.has_value());
  EXPECT_TRUE(lookup->related.empty());
}

}  // namespace
}  // namespace veltraxin::commands
