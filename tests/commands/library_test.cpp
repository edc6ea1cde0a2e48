/*
 * Tests the library commands against a temporary database: finding a checkpoint to resume a solve,
 * loading and listing library rows, looking up a spot that has never been solved, and saving
 * finished solves into the library. The three helpers build a small solve config, a finished solve
 * state whose iteration count each test picks, and a study row; the save tests combine them and
 * read back both the returned summary and the stored rows. Every test opens its own TempDatabase,
 * so no row carries over from one test to the next.
 */
#include "commands/library.h"

#include <gtest/gtest.h>

#include "core/log.h"
#include "domain/tree_builder.h"
#include "persistence/solve_library_store.h"
#include "persistence/study_store.h"
#include "support/temp_database.h"

namespace veltraxin::commands {
namespace {

using testing::TempDatabase;

// The result is the iteration count stored for the given hash, or none. A failed read is logged as
// a warning rather than returned as an error, so the caller gets the same none as it does for an
// empty table.
TEST(CheckSolveResumable, NoneWhenNothingStoredOrTheTableCannotBeRead) {
  TempDatabase db;
  EXPECT_FALSE(check_solve_resumable(db.db(), "hash").has_value());
  // The third value is the hash the lookup matches on, and the fourth, 42, is the number
  // check_solve_resumable returns.
  db.exec(
      "INSERT INTO solve_checkpoints VALUES ('c', 's', 'hash', 42, x'00', x'00', 1, "
      "'2024-01-01T00:00:00+00:00')");
  EXPECT_EQ(check_solve_resumable(db.db(), "hash"), 42);

  // Dropping the table makes the query itself fail, which takes the warning path instead of the
  // empty-result path.
  db.exec("DROP TABLE solve_checkpoints");
  // The capture is created before the failing call so that the warning that call logs is recorded.
  log::Capture capture;
  EXPECT_FALSE(check_solve_resumable(db.db(), "hash").has_value());
  EXPECT_TRUE(capture.contains(log::Level::Warn,
                               "Error checking for checkpoint: no such table: solve_checkpoints"));
}

// An id with no row gives an ok result holding an empty optional, so a caller can tell "not found"
// apart from a database failure.
TEST(LocalSolveRecord, UnknownIdIsNoneNotAnError) {
  TempDatabase db;
  auto record = load_local_solve_record(db.db(), "nobody");
  ASSERT_TRUE(record.ok());
  EXPECT_FALSE(record->has_value());
}

TEST(ListSolveLibrary, NoFilterListsTheFirstFiftyNewestFirst) {
  TempDatabase db;
  // The recursive CTE inserts 60 rows with i running from 10 to 69. Both timestamps grow with i,
  // so id69 is the newest row and id10 the oldest.
  db.exec(
      "WITH RECURSIVE n(i) AS (SELECT 10 UNION ALL SELECT i + 1 FROM n WHERE i < 69) "
      "INSERT INTO solve_library (id, exact_fingerprint, family_fingerprint, created_at, "
      "updated_at, source_kind, sync_state, solve_status, spot_json, tree_json, range_oop_json, "
      "range_ip_json, state_json, strategy_json, ev_json) SELECT 'id' || i, 'e' || i, 'f', "
      "'2024-05-01T10:00:' || i || '+00:00', '2024-05-01T10:' || i || ':00+00:00', "
      "'solved_local', 'local_only', 'exact_local', '', '', '', '', '', '', '' FROM n");
  // With no filter, total counts all 60 rows while the page is capped at 50. Newest first, the
  // items run from id69 down to id20, since 69 - 49 = 20.
  auto page = list_solve_library(db.db(), std::nullopt);
  ASSERT_TRUE(page.ok()) << page.error().message;
  EXPECT_EQ(page->total, 60u);
  ASSERT_EQ(page->items.size(), 50u);
  EXPECT_EQ(page->items.front().id, "id69");
  EXPECT_EQ(page->items.back().id, "id20");
}

// Even when nothing is stored, the lookup still computes both fingerprints, each 64 characters
// long, and the exact and family values differ.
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

// The ranges mix positive, zero and negative weights, so the saved combo counts can be checked
// against them.
solver::SolveConfig sample_config() {
  solver::SolveConfig config;
  config.spot.stack_effective = 100;
  config.spot.pot_initial = 10;
  config.tree = domain::build_game_tree(config.spot, domain::default_bet_size_rule());
  // Only combos with a positive weight are counted: these three OOP combos give oop_combo_count 2,
  // and the two IP combos below give ip_combo_count 1.
  config.ranges[domain::kOopRangeSlot].combos = {{"AsKs", 1.0}, {"AhKh", 0.5}, {"2c2d", 0.0}};
  config.ranges[domain::kIpRangeSlot].combos = {{"QhQd", 1.0}, {"JhJd", -1.0}};
  config.max_iterations = 100;
  return config;
}

// A full-enumeration state in which all 45 runouts were used. Only the iteration count changes
// between callers.
solver::SolveState finished_state(std::uint64_t iteration) {
  solver::SolveState state;
  state.solve_id = "solve-1";
  state.iteration = iteration;
  state.max_iterations = 100;
  state.exploitability = 1.25;
  state.elapsed_ms = 900;
  state.runout_mode = solver::LibraryRunoutMode::FullEnumeration;
  state.runouts_total = 45;
  state.runouts_used = 45;
  return state;
}

// Both timestamps come from a single now_utc() call, so they are equal.
persistence::Study sample_study(const std::string& id) {
  persistence::Study study;
  study.id = id;
  study.name = "Study " + id;
  study.created_at = study.updated_at = now_utc();
  return study;
}

TEST(SaveSolveToLibrary, SavingTheSameSpotTwiceKeepsOneRowAndItsIdentity) {
  TempDatabase db;
  solver::SolveConfig config = sample_config();
  auto first = save_solve_to_library(db.db(), "solve-1", std::nullopt, std::nullopt, config,
                                     finished_state(50), {}, {});
  ASSERT_TRUE(first.ok()) << first.error().message;
  const auto& s = first->summary;
  // The generated row id is 36 characters long.
  EXPECT_EQ(s.id.size(), 36u);
  EXPECT_EQ(s.source_kind, persistence::LibrarySourceKind::SolvedLocal);
  EXPECT_EQ(s.sync_state, persistence::LibrarySyncState::LocalOnly);
  EXPECT_EQ(s.solve_status, persistence::LibrarySolveStatus::ExactLocal);
  EXPECT_EQ(s.iterations_completed, 50);
  EXPECT_EQ(s.total_iterations, 100);
  EXPECT_EQ(s.final_exploitability, 1.25);
  EXPECT_EQ(s.oop_combo_count, 2);
  EXPECT_EQ(s.ip_combo_count, 1);
  EXPECT_EQ(s.tree_node_count, static_cast<std::int64_t>(config.tree.nodes.size()));
  EXPECT_EQ(s.runout_mode, solver::LibraryRunoutMode::FullEnumeration);
  EXPECT_EQ(s.runouts_total, 45u);
  // The saved state and ranges come back equal to the ones passed in.
  EXPECT_EQ(first->state, finished_state(50));
  EXPECT_EQ(first->range_oop, config.ranges[domain::kOopRangeSlot]);

  // A second save of the same config under a new solve id keeps the first row's id and created_at,
  // updates iterations_completed to 80, and leaves a single row in the table.
  auto second = save_solve_to_library(db.db(), "solve-2", std::nullopt, std::nullopt, config,
                                      finished_state(80), {}, {});
  ASSERT_TRUE(second.ok()) << second.error().message;
  EXPECT_EQ(second->summary.id, s.id);
  EXPECT_EQ(second->summary.created_at, s.created_at);
  EXPECT_EQ(second->summary.iterations_completed, 80);
  EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM solve_library"), "1");
}

// The first save links study s1. A later save that names no study still reports s1, and the
// study's solve metadata moves to the newest solve id, row id and iteration count.
TEST(SaveSolveToLibrary, StoredStudyIsKeptAndItsMetadataRefreshed) {
  TempDatabase db;
  ASSERT_TRUE(persistence::insert_study_row(db.db(), sample_study("s1")).ok());
  solver::SolveConfig config = sample_config();
  ASSERT_TRUE(save_solve_to_library(db.db(), "solve-1", "s1", "Study s1", config,
                                    finished_state(50), {}, {})
                  .ok());
  auto again = save_solve_to_library(db.db(), "solve-2", std::nullopt, std::nullopt, config,
                                     finished_state(60), {}, {});
  ASSERT_TRUE(again.ok()) << again.error().message;
  EXPECT_EQ(again->summary.study_id, "s1");
  auto study = persistence::load_study(db.db(), "s1");
  ASSERT_TRUE(study.ok() && study->has_value());
  EXPECT_TRUE((*study)->is_solved);
  ASSERT_TRUE((*study)->solve_metadata.has_value());
  EXPECT_EQ((*study)->solve_metadata->solve_id, "solve-2");
  EXPECT_EQ((*study)->solve_metadata->library_record_id, again->summary.id);
  EXPECT_EQ((*study)->solve_metadata->source_kind, "solved_local");
  EXPECT_EQ((*study)->solve_metadata->iterations_completed, 60u);
}

// Study "gone" has no row, so the canonical update only logs a warning and the save result stays
// ok.
TEST(SaveSolveToLibrary, MissingStudyIsLoggedAndTheSaveStillSucceeds) {
  TempDatabase db;
  log::Capture capture;
  auto saved = save_solve_to_library(db.db(), "solve-1", "gone", "Gone", sample_config(),
                                     finished_state(50), {}, {});
  ASSERT_TRUE(saved.ok()) << saved.error().message;
  EXPECT_TRUE(
      capture.contains(log::Level::Warn, "Solved study not found during canonical update: gone"));
}

// The cases below show the grading: zero iterations or an error gives Incomplete. Converged gives
// Converged, unless the algorithm is Experimental, which gives Approximate. A true exploitability
// gives Approximate, and a proxy only gives Noisy.
TEST(SaveSolveToLibrary, QualityGrade) {
  struct Case {
    const char* name;
    solver::SolveState state;
    persistence::SolveQuality expected;
  };
  // Starts from finished_state(50) and applies one change, so each case differs from the baseline
  // in exactly the fields it names.
  auto with = [](auto change) {
    solver::SolveState state = finished_state(50);
    change(state);
    return state;
  };
  using Q = persistence::SolveQuality;
  const Case cases[] = {
      {"no iteration", with([](auto& s) { s.iteration = 0; }), Q::Incomplete},
      {"error", with([](auto& s) { s.error = "Game tree is empty — no nodes to solve"; }),
       Q::Incomplete},
      {"converged", with([](auto& s) { s.converged = true; }), Q::Converged},
      {"converged experimental", with([](auto& s) {
         s.converged = true;
         s.algorithm = solver::CfrVariant::Experimental;
       }),
       Q::Approximate},
      {"true exploitability", with([](auto& s) { s.is_true_exploitability = true; }),
       Q::Approximate},
      {"proxy only", with([](auto&) {}), Q::Noisy},
  };
  for (const auto& c : cases) EXPECT_EQ(grade_library_quality(c.state), c.expected) << c.name;
}

// A zero-iteration save that follows a converged one does not overwrite it: the returned summary
// still carries Converged and 90 iterations.
TEST(SaveSolveToLibrary, IncompleteSolveKeepsTheBetterStoredRecord) {
  TempDatabase db;
  solver::SolveConfig config = sample_config();
  solver::SolveState converged = finished_state(90);
  converged.converged = true;
  auto good = save_solve_to_library(db.db(), "solve-1", std::nullopt, std::nullopt, config,
                                    converged, {}, {});
  ASSERT_TRUE(good.ok());
  auto empty = save_solve_to_library(db.db(), "solve-2", std::nullopt, std::nullopt, config,
                                     finished_state(0), {}, {});
  ASSERT_TRUE(empty.ok());
  EXPECT_EQ(empty->summary.solve_quality, persistence::SolveQuality::Converged);
  EXPECT_EQ(empty->summary.iterations_completed, 90);
}

}  // namespace
}  // namespace veltraxin::commands
