// Result saves (a finished solve's row and library record, an analysis
// result) queue behind other processes' writes for as long as the result-save
// wait allows, where interactive work gives up after its short wait. Every
// connection here is opened on its own, as another process opens the file;
// the waits are scaled down to milliseconds so that contention which would
// take seconds in use shows within a test.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "domain/tree_builder.h"
#include "persistence/analysis_results_store.h"
#include "persistence/db.h"
#include "persistence/settings_store.h"
#include "persistence/solve_library_store.h"
#include "persistence/solve_store.h"
#include "persistence/stored_timestamp.h"
#include "persistence/study_store.h"
#include "support/temp_database.h"

namespace veltraxin::persistence {
namespace {

using testing::exec_sql;
using testing::TempDatabase;

// Far below the lock holds of the busy connections, so that work under the
// interactive wait is locked out while they write.
constexpr int kShortWaitMs = 2;

std::unique_ptr<Database> another_process(const TempDatabase& file) {
  auto database = std::make_unique<Database>();
  EXPECT_TRUE(database->open(file.file()).ok());
  database->set_busy_timeouts(kShortWaitMs, kResultSaveBusyTimeoutMs);
  // Durability is not what these tests check; skipping fsync keeps them fast.
  EXPECT_TRUE(exec_sql(*database, "PRAGMA synchronous = OFF").ok());
  return database;
}

SolveLibraryRecord tiny_record(int i) {
  SolveLibraryRecord r;
  r.spot.stack_effective = 100;
  r.spot.pot_initial = 10;
  r.tree = domain::build_game_tree(r.spot, domain::BetSizeRule{{0.5}, false, 1, std::nullopt});
  r.range_oop.combos = {{"AsKs", 1.0}};
  r.range_ip.combos = {{"QhQd", 0.5}};
  r.state.solve_id = "solve-" + std::to_string(i);
  r.state.iteration = 10;
  r.state.max_iterations = 10;
  r.strategy.data["root:AsKs"] = {{0, 0.25}, {1, 0.75}};
  SolveLibrarySummary& s = r.summary;
  s.id = "record-" + std::to_string(i);
  s.exact_fingerprint = "exact-" + std::to_string(i);
  s.family_fingerprint = "family";
  s.created_at = s.updated_at = now_utc();
  s.iterations_completed = 10;
  s.total_iterations = 10;
  s.solve_quality = SolveQuality::Converged;
  return r;
}

// Everything a finished solve and the analysis of its hand store; the first
// failure, if any.
Status save_results(Database& database, int i) {
  ResultSaveWait save_wait;
  const std::string solve_id = "solve-" + std::to_string(i);
  SolveRowProgress progress;
  progress.max_iterations = 10;
  VX_CHECK(insert_solve_row(database, solve_id, "study", progress, "{}"));
  progress.iteration = 10;
  progress.converged = true;
  progress.state_json = "{\"iteration\":10}";
  VX_CHECK(update_solve_row_progress(database, solve_id, progress));
  VX_CHECK(upsert_library_record(database, tiny_record(i)));
  analysis::AnalysisResult result;
  result.imported_hand_id = "hand-" + std::to_string(i);
  result.started_at = now_utc();
  return upsert_analysis_result_row(database, result.imported_hand_id, "complete", "{}", result,
                                    now_utc());
}

// Another command's write that keeps the file's write lock for `hold`; false
// when it was itself locked out.
bool busy_write(Database& database, int writer, std::chrono::milliseconds hold) {
  if (!exec_sql(database, "BEGIN IMMEDIATE").ok()) return false;
  Status wrote = exec_sql(database, "INSERT OR REPLACE INTO app_settings VALUES ('busy-" +
                                        std::to_string(writer) + "', 'x', 't')");
  std::this_thread::sleep_for(hold);
  Status committed = wrote.ok() ? exec_sql(database, "COMMIT") : wrote;
  if (!committed.ok()) (void)exec_sql(database, "ROLLBACK");
  return committed.ok();
}

TEST(ResultSaveWait, AllSixteenFinishedSolvesAreStoredBesideThirtyTwoBusyCommands) {
  constexpr int kRuns = 5;
  constexpr int kSolves = 16;
  constexpr int kCommands = 32;
  constexpr int kWritesPerCommand = 2;
  constexpr auto kHold = std::chrono::milliseconds(4);
  int commands_locked_out = 0;

  for (int run = 0; run < kRuns; ++run) {
    SCOPED_TRACE(run);
    TempDatabase file;
    for (int i = 0; i < kSolves; ++i) {
      file.exec(
          "INSERT INTO imported_hands (id, room, hand_id, hero_name, played_at, "
          "import_status, parser_version, raw_text, hand_json, created_at) VALUES ('hand-" +
          std::to_string(i) + "', 'winamax', '" + std::to_string(i) +
          "', 'me', 't', 'ok', 'v', 'raw', '{}', 't')");
    }
    std::vector<std::unique_ptr<Database>> savers, commands;
    for (int i = 0; i < kSolves; ++i) savers.push_back(another_process(file));
    for (int i = 0; i < kCommands; ++i) commands.push_back(another_process(file));

    std::atomic<bool> go{false};
    std::atomic<int> locked_out{0};
    std::vector<Status> saved(kSolves);
    std::vector<std::thread> threads;
    for (int i = 0; i < kCommands; ++i) {
      threads.emplace_back([&, i] {
        while (!go.load()) std::this_thread::yield();
        for (int k = 0; k < kWritesPerCommand; ++k) {
          if (!busy_write(*commands[i], i, kHold)) ++locked_out;
        }
      });
    }
    for (int i = 0; i < kSolves; ++i) {
      threads.emplace_back([&, i] {
        while (!go.load()) std::this_thread::yield();
        saved[i] = save_results(*savers[i], i);
      });
    }
    go = true;
    for (auto& thread : threads) thread.join();

    for (int i = 0; i < kSolves; ++i) {
      EXPECT_TRUE(saved[i].ok()) << i << ": " << saved[i].error().message;
    }
    EXPECT_EQ(file.scalar("SELECT COUNT(*) FROM solves WHERE completed_at IS NOT NULL AND "
                          "iterations_completed = 10"),
              "16");
    EXPECT_EQ(file.scalar("SELECT COUNT(*) FROM solve_library"), "16");
    EXPECT_EQ(file.scalar("SELECT COUNT(*) FROM analysis_results"), "16");
    commands_locked_out += locked_out.load();
  }
  // The contention was real: work under the short wait was turned away.
  EXPECT_GT(commands_locked_out, 0);
}

// A save waits out another process's write that outlasts the interactive
// wait; the interactive work of the same connection, before and after it,
// still gives up after the short wait.
TEST(ResultSaveWait, OnlyTheSaveWaitsLongAndTheShortWaitComesBack) {
  TempDatabase file;
  auto holder = another_process(file);
  auto database = another_process(file);

  auto hold_for = [&](std::chrono::milliseconds hold) {
    EXPECT_TRUE(exec_sql(*holder, "BEGIN IMMEDIATE").ok());
    return std::thread([&holder, hold] {
      std::this_thread::sleep_for(hold);
      EXPECT_TRUE(exec_sql(*holder, "COMMIT").ok());
    });
  };

  std::thread release = hold_for(std::chrono::milliseconds(150));
  auto refused = upsert_setting_value(*database, "k", "1", "t");
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().message, "database is locked");
  SolveRowProgress progress;
  progress.max_iterations = 10;
  Status saved = [&] {
    ResultSaveWait save;
    return insert_solve_row(*database, "r1", "study", progress, "{}");
  }();
  release.join();
  ASSERT_TRUE(saved.ok()) << saved.error().message;
  EXPECT_EQ(file.scalar("SELECT COUNT(*) FROM solves WHERE id = 'r1'"), "1");

  release = hold_for(std::chrono::milliseconds(150));
  auto refused_again = upsert_setting_value(*database, "k", "1", "t");
  release.join();
  ASSERT_FALSE(refused_again.ok());
  EXPECT_EQ(refused_again.error().message, "database is locked");

  {
    ResultSaveWait save;
    EXPECT_TRUE(ResultSaveWait::active());
  }
  EXPECT_FALSE(ResultSaveWait::active());
}

// A save that waits for another process's lock lets go of the connection
// between its tries: this process's other commands, reads of the file among
// them, go on meanwhile instead of waiting with it.
TEST(ResultSaveWait, OtherWorkOfTheProcessGoesOnWhileASaveWaits) {
  using namespace std::chrono_literals;
  TempDatabase file;
  auto holder = another_process(file);
  auto database = another_process(file);
  SolveRowProgress progress;
  progress.max_iterations = 10;
  ASSERT_TRUE(insert_solve_row(*database, "r1", "study", progress, "{}").ok());

  ASSERT_TRUE(exec_sql(*holder, "BEGIN IMMEDIATE").ok());
  const auto held_from = std::chrono::steady_clock::now();
  Status saved;
  std::thread saver([&] {
    progress.iteration = 10;
    progress.converged = true;
    saved = update_solve_row_progress(*database, "r1", progress);
  });
  std::this_thread::sleep_for(200ms);
  auto slowest = std::chrono::steady_clock::duration::zero();
  for (int i = 0; i < 5; ++i) {
    const auto start = std::chrono::steady_clock::now();
    auto studies = load_all_studies(*database);
    slowest = std::max(slowest, std::chrono::steady_clock::now() - start);
    EXPECT_TRUE(studies.ok()) << studies.error().message;
    std::this_thread::sleep_for(100ms);
  }
  std::this_thread::sleep_until(held_from + 2s);
  ASSERT_TRUE(exec_sql(*holder, "COMMIT").ok());
  saver.join();

  EXPECT_LT(slowest, 500ms);
  ASSERT_TRUE(saved.ok()) << saved.error().message;
  EXPECT_EQ(file.scalar("SELECT iterations_completed FROM solves WHERE id = 'r1'"), "10");
}

}  // namespace
}  // namespace veltraxin::persistence
