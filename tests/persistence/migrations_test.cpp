// The schema version a file records, and the starts that follow from it: a
// file from before the version was kept migrates once and keeps its rows, an
// up-to-date file runs nothing (no rebuild of `solves`, no growth), a file one
// statement behind runs that statement, and a file from a newer build is left
// alone with a warning.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/log.h"
#include "persistence/db.h"
#include "support/temp_database.h"

namespace veltraxin::persistence {
namespace {

using testing::TempDatabase;

// The version this build records: the length of its list.
std::string current_version() {
  return std::to_string(migration_statements().size());
}

// A file as the builds before the recorded version left it: the whole schema,
// version 0, and a row in most tables.
void build_unversioned_file_with_rows(TempDatabase& file) {
  ASSERT_TRUE(run_migration_prefix(file.db(), migration_statements().size()).ok());
  file.exec(
      "INSERT INTO studies (id, name, created_at, updated_at) VALUES ('s1', 'n', 't', 't');"
      "INSERT INTO study_snapshots (id, study_id, created_at, label, trigger_kind, name) "
      "VALUES ('p1', 's1', 't', 'l', 'manual', 'n');"
      "INSERT INTO solves (id, study_id, started_at, total_iterations, state_json) VALUES "
      "('r1', 's1', 't', 5, '{\"iteration\":5}'), ('r2', 's1', 't', 7, NULL);"
      "INSERT INTO solve_library (id, exact_fingerprint, family_fingerprint, created_at, "
      "updated_at, source_kind, sync_state, solve_status, spot_json, tree_json, range_oop_json, "
      "range_ip_json, state_json, strategy_json, ev_json, solve_quality) VALUES ('L1', 'e', 'f', "
      "'t', 't', 'solved_local', 'local_only', 'exact_local', '{}', '{}', '{}', '{}', '{}', "
      "'{}', '{}', 'Converged');"
      "INSERT INTO imported_hands (id, room, hand_id, hero_name, played_at, import_status, "
      "parser_version, raw_text, hand_json, created_at) VALUES ('h1', '888poker', '1', 'me', "
      "'t', 'ok', 'v', 'raw', '{\"game_type\":\"Cash\"}', 't');"
      "INSERT INTO imported_hand_solve_links VALUES ('k1', 'h1', 0, 'r1', 'L1', 't');"
      "INSERT INTO analysis_results (imported_hand_id, kind, status_json, started_at, "
      "updated_at) VALUES ('h1', 'complete', '{}', 't', 't');"
      "INSERT INTO app_settings VALUES ('k', 'true', 't');"
      "INSERT INTO villains (site, alias, first_seen, last_seen) VALUES ('w', 'v', 't', 't');"
      "INSERT INTO tournament_prize_pools VALUES ('lobby', 1000, 'EUR', 't');");
}

// Row counts of every table the fixture fills, and the values of `solves`.
std::string contents(TempDatabase& file) {
  return file.scalar(
      "SELECT (SELECT COUNT(*) FROM studies) || '/' || (SELECT COUNT(*) FROM study_snapshots) "
      "|| '/' || (SELECT COUNT(*) FROM solve_library) || '/' || (SELECT COUNT(*) FROM "
      "imported_hands) || '/' || (SELECT COUNT(*) FROM imported_hand_solve_links) || '/' || "
      "(SELECT COUNT(*) FROM analysis_results) || '/' || (SELECT COUNT(*) FROM app_settings) || "
      "'/' || (SELECT COUNT(*) FROM villains) || '/' || (SELECT COUNT(*) FROM "
      "tournament_prize_pools) || ' ' || (SELECT group_concat(id || ':' || total_iterations || "
      "':' || COALESCE(state_json, 'NULL'), ',') FROM (SELECT * FROM solves ORDER BY id))");
}

// Where `solves` starts in the file: the rebuild by copy moves it.
std::string solves_root_page(TempDatabase& file) {
  return file.scalar("SELECT rootpage FROM sqlite_master WHERE name = 'solves'");
}

// One start of another process on the same file.
Status start_on(const TempDatabase& file) {
  Database database;
  VX_CHECK(database.open(file.file()));
  return run_migrations(database);
}

TEST(SchemaVersion, AFileFromBeforeTheVersionMigratesOnceAndKeepsEveryRow) {
  TempDatabase file(/*migrate=*/false);
  build_unversioned_file_with_rows(file);
  ASSERT_EQ(file.scalar("PRAGMA user_version"), "0");
  const std::string before = contents(file);
  const std::string rebuilt_from = solves_root_page(file);

  Status first = start_on(file);
  ASSERT_TRUE(first.ok()) << first.error().message;
  EXPECT_EQ(file.scalar("PRAGMA user_version"), current_version());
  EXPECT_EQ(contents(file), before);
  EXPECT_EQ(contents(file).substr(contents(file).find(' ')), " r1:5:{\"iteration\":5},r2:7:NULL");
  // The whole list ran this once: `solves` was rebuilt, the room folded.
  EXPECT_NE(solves_root_page(file), rebuilt_from);
  EXPECT_EQ(file.scalar("SELECT room FROM imported_hands"), "unknown");

  const std::string root = solves_root_page(file);
  const std::string pages = file.scalar("PRAGMA page_count");
  for (int start = 0; start < 3; ++start) {
    Status again = start_on(file);
    ASSERT_TRUE(again.ok()) << again.error().message;
  }
  // Later starts run nothing: no rebuild, no growth, no row lost.
  EXPECT_EQ(solves_root_page(file), root);
  EXPECT_EQ(file.scalar("PRAGMA page_count"), pages);
  EXPECT_EQ(contents(file), before);
  EXPECT_EQ(file.scalar("PRAGMA user_version"), current_version());
}

TEST(SchemaVersion, OnlyTheStatementsAfterTheRecordedVersionRun) {
  struct Case {
    int version;
    bool prize_pools_made;  // statement 62, dropped before the start
    std::string version_after;
    bool newer_warning;
  };
  const Case cases[] = {
      {61, true, current_version(), false},
      {62, false, current_version(), false},
      {63, false, "63", true},
      {1000, false, "1000", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    TempDatabase file;
    file.exec(
        "INSERT INTO solves (id, study_id, started_at, total_iterations) "
        "VALUES ('r1', 's1', 't', 5)");
    const std::string root = solves_root_page(file);
    file.exec("DROP TABLE tournament_prize_pools; PRAGMA user_version = " +
              std::to_string(c.version));

    log::Capture capture;
    Status started = start_on(file);
    ASSERT_TRUE(started.ok()) << started.error().message;
    EXPECT_EQ(file.scalar("SELECT COUNT(*) FROM sqlite_master WHERE name = "
                          "'tournament_prize_pools'"),
              c.prize_pools_made ? "1" : "0");
    EXPECT_EQ(file.scalar("PRAGMA user_version"), c.version_after);
    EXPECT_EQ(solves_root_page(file), root);
    EXPECT_EQ(file.scalar("SELECT COUNT(*) FROM solves"), "1");
    EXPECT_EQ(
        capture.contains(log::Level::Warn, "Database schema version " + std::to_string(c.version) +
                                               " is newer than this build's " + current_version() +
                                               "; its migrations are left as they are"),
        c.newer_warning);
  }
}

TEST(SchemaVersion, AFailedRunRecordsNoVersion) {
  TempDatabase file(/*migrate=*/false);
  ASSERT_TRUE(run_migration_prefix(file.db(), 6).ok());
  // A view in the way of the solves rebuild makes statement 8 fail.
  file.exec("CREATE VIEW solves_new AS SELECT * FROM solves");
  Status failed = run_migrations(file.db());
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(file.scalar("PRAGMA user_version"), "0");

  // Once the obstacle is gone the next start runs the whole list.
  file.exec("DROP VIEW solves_new");
  Status retried = run_migrations(file.db());
  ASSERT_TRUE(retried.ok()) << retried.error().message;
  EXPECT_EQ(file.scalar("PRAGMA user_version"), current_version());
}

// Processes that start together on a file from before the version each find
// version 0 before they queue for the write lock; the first to get it
// migrates, and the others read the new version inside their own transaction.
TEST(SchemaVersion, StartsRacingOnAnUnversionedFileAllSucceedAndKeepEveryRow) {
  TempDatabase file(/*migrate=*/false);
  build_unversioned_file_with_rows(file);
  const std::string before = contents(file);

  constexpr int kStarts = 8;
  std::vector<std::unique_ptr<Database>> databases;
  for (int i = 0; i < kStarts; ++i) {
    databases.push_back(std::make_unique<Database>());
    ASSERT_TRUE(databases.back()->open(file.file()).ok());
  }
  std::vector<Status> results(kStarts);
  std::vector<std::thread> starts;
  for (int i = 0; i < kStarts; ++i) {
    starts.emplace_back([&, i] { results[i] = run_migrations(*databases[i]); });
  }
  for (auto& start : starts) start.join();
  for (const Status& result : results) {
    EXPECT_TRUE(result.ok()) << result.error().message;
  }
  EXPECT_EQ(contents(file), before);
  EXPECT_EQ(file.scalar("PRAGMA user_version"), current_version());
}

}  // namespace
}  // namespace veltraxin::persistence
