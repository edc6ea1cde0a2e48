/*
 * Checks how solve rows are written and updated: insert stamps started_at and sets completed_at
 * only for an errored run, a second insert with the same id replaces the row, and progress updates
 * set or clear completed_at depending on whether the run has finished. Counts must fit a signed
 * 64-bit column. Typed state and config overloads store their JSON forms.
 */
#include "persistence/solve_store.h"

#include <gtest/gtest.h>

#include "support/temp_database.h"

namespace veltraxin::persistence {
namespace {

using testing::TempDatabase;

// An unfinished run: iteration 0 of 100, with no error, convergence or cancellation flag.
SolveRowProgress fresh_run() {
  SolveRowProgress progress;
  progress.iteration = 0;
  progress.max_iterations = 100;
  progress.state_json = "{\"iteration\":0}";
  return progress;
}

TEST(SolveRows, InsertStampsCompletionOnlyForAnErroredState) {
  TempDatabase database;
  ASSERT_TRUE(insert_solve_row(database.db(), "r1", "s1", fresh_run(), "{\"c\":1}").ok());
  EXPECT_EQ(database.scalar("SELECT completed_at FROM solves WHERE id = 'r1'"), "NULL");
  EXPECT_EQ(database.scalar("SELECT exploitability FROM solves WHERE id = 'r1'"), "NULL");
  EXPECT_EQ(database.scalar("SELECT config_json FROM solves WHERE id = 'r1'"), "{\"c\":1}");
  // started_at is written with an explicit +00:00 offset.
  EXPECT_NE(database.scalar("SELECT started_at FROM solves WHERE id = 'r1'").find("+00:00"),
            std::string::npos);

  SolveRowProgress failed = fresh_run();
  failed.has_error = true;
  ASSERT_TRUE(insert_solve_row(database.db(), "r2", "s1", failed, "").ok());
  EXPECT_NE(database.scalar("SELECT completed_at FROM solves WHERE id = 'r2'"), "NULL");
}

TEST(SolveRows, SecondInsertWithOneIdReplacesTheRow) {
  TempDatabase database;
  ASSERT_TRUE(insert_solve_row(database.db(), "r1", "s1", fresh_run(), "a").ok());
  SolveRowProgress second = fresh_run();
  second.max_iterations = 7;
  ASSERT_TRUE(insert_solve_row(database.db(), "r1", "s2", second, "b").ok());
  EXPECT_EQ(database.scalar("SELECT COUNT(*) FROM solves"), "1");
  // The concatenation "s2" + "7" + "b" shows that study, total and config all come from the second
  // insert.
  EXPECT_EQ(database.scalar("SELECT study_id || total_iterations || config_json FROM solves"),
            "s27b");
}

TEST(SolveRows, UpdateStampsFinishedRunsAndClearsUnfinishedOnes) {
  TempDatabase database;
  ASSERT_TRUE(insert_solve_row(database.db(), "r1", "s1", fresh_run(), "cfg").ok());
  struct Case {
    const char* name;
    SolveRowProgress progress;
    bool stamped;
  };
  auto with = [](auto change) {
    SolveRowProgress p = fresh_run();
    p.iteration = 10;
    change(p);
    return p;
  };
  // The cases run in order on one row, so each unfinished case after a finished one shows the
  // stamp being cleared again. A run counts as finished at the iteration cap, or when converged,
  // cancelled or errored.
  const Case cases[] = {
      {"at cap", with([](auto& p) { p.iteration = 100; }), true},
      {"running", with([](auto&) {}), false},
      {"converged", with([](auto& p) { p.converged = true; }), true},
      {"paused below cap", with([](auto&) {}), false},
      {"cancelled", with([](auto& p) { p.cancelled = true; }), true},
      {"errored", with([](auto& p) { p.has_error = true; }), true},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(update_solve_row_progress(database.db(), "r1", c.progress).ok());
    EXPECT_EQ(database.scalar("SELECT completed_at IS NOT NULL FROM solves"), c.stamped ? "1" : "0")
        << c.name;
  }
  SolveRowProgress measured = with([](auto& p) {
    p.exploitability = 1.5;
    p.elapsed_ms = 42;
  });
  ASSERT_TRUE(update_solve_row_progress(database.db(), "r1", measured).ok());
  // Progress updates write iterations, exploitability and elapsed time, but keep total_iterations
  // and config_json from the insert.
  EXPECT_EQ(database.scalar("SELECT iterations_completed || '/' || exploitability || '/' || "
                            "elapsed_ms || '/' || total_iterations || '/' || config_json "
                            "FROM solves"),
            "10/1.5/42/100/cfg");
  // Updating an unknown id matches no row and still reports success.
  EXPECT_TRUE(update_solve_row_progress(database.db(), "nobody", measured).ok());
}

TEST(SolveRows, CountBeyondSignedRangeWritesNothing) {
  TempDatabase database;
  SolveRowProgress huge = fresh_run();
  // 2^63 is one above the signed 64-bit maximum, so the insert fails and no row is left behind.
  huge.max_iterations = 9223372036854775808ull;
  EXPECT_FALSE(insert_solve_row(database.db(), "r1", "s1", huge, "").ok());
  EXPECT_EQ(database.scalar("SELECT COUNT(*) FROM solves"), "0");
}

TEST(SolveRows, TypedStateAndConfigAreStoredAsTheirJson) {
  TempDatabase database;
  solver::SolveState state;
  state.solve_id = "r1";
  state.max_iterations = 10;
  solver::SolveConfig config;
  config.max_iterations = 10;
  ASSERT_TRUE(insert_solve_row(database.db(), "r1", "s1", state, config).ok());
  EXPECT_EQ(database.scalar("SELECT state_json FROM solves"),
            solver::write_solve_state_json(state));
  EXPECT_EQ(database.scalar("SELECT config_json FROM solves"),
            solver::write_solve_config_json(config));
  EXPECT_EQ(database.scalar("SELECT completed_at FROM solves"), "NULL");
  state.iteration = 10;
  // Reaching iteration 10 of a 10-iteration cap stamps completion, giving "10" followed by "1".
  ASSERT_TRUE(update_solve_row_progress(database.db(), "r1", state).ok());
  EXPECT_EQ(
      database.scalar("SELECT iterations_completed || (completed_at IS NOT NULL) FROM solves"),
      "101");
}

}  // namespace
}  // namespace veltraxin::persistence
