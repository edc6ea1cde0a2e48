/*
 * Exercises the study and snapshot tables through their store functions on a temporary database.
 * It covers insert, load, update, listing order, marking solved, cascading deletes, and how each
 * damaged cell is handled on load. In the cases tested, JSON and tag cells that fail to parse load
 * as empty values, while a cell of the wrong storage class or an out-of-range integer fails the
 * whole row. Loading a list wraps a row's error with a conversion prefix. A closed Database makes
 * each operation tried report that it is not initialized.
 */
#include "persistence/study_store.h"

#include <gtest/gtest.h>

#include "persistence/stored_timestamp.h"
#include "support/temp_database.h"

namespace veltraxin::persistence {
namespace {

using testing::TempDatabase;

Timestamp at(const char* text) {
  return *parse_rfc3339(text);
}

// Fills every metadata field except exact_fingerprint, source_kind and sync_state. The fractional
// start time means stored fraction digits must survive the round trip.
SolveMetadata sample_metadata() {
  SolveMetadata m;
  m.solve_id = "solve-1";
  m.library_record_id = "lib-1";
  m.started_at = at("2024-05-01T10:00:00.250Z");
  m.completed_at = m.started_at;
  m.iterations_completed = 100;
  m.total_iterations = 200;
  m.final_exploitability = 0.5;
  m.elapsed_ms = 1234;
  m.tree_node_count = 7;
  m.tree_terminal_count = 4;
  m.oop_combo_count = 2;
  m.ip_combo_count = 1;
  return m;
}

// Leaves tree and range_ip unset, so absent and present content both round-trip in one study.
Study sample_study(const std::string& id, const char* updated_at) {
  Study s;
  s.id = id;
  s.name = "Study " + id;
  s.created_at = at("2024-05-01T09:00:00Z");
  s.updated_at = at(updated_at);
  s.tags = {"srp", "btn-bb"};
  domain::SpotConfig spot;
  spot.stack_effective = 100;
  spot.pot_initial = 10;
  s.spot = spot;
  domain::PlayerRange range;
  range.combos = {{"AsKs", 1.0}};
  s.range_oop = range;
  s.is_solved = false;
  s.solve_metadata = sample_metadata();
  return s;
}

// A snapshot with a label, an automatic trigger, tags and is_solved set; its content fields stay
// unset.
StudySnapshot sample_snapshot(const std::string& id, const std::string& study_id,
                              const char* created_at) {
  StudySnapshot s;
  s.id = id;
  s.study_id = study_id;
  s.created_at = at(created_at);
  s.label = "before";
  s.trigger = SnapshotTrigger::AutoBeforeRestore;
  s.name = "Study";
  s.tags = {"t"};
  s.is_solved = true;
  return s;
}

TEST(StudyStore, InsertLoadUpdateAndListNewestFirst) {
  TempDatabase db;
  EXPECT_FALSE(load_study(db.db(), "s1")->has_value());
  EXPECT_TRUE(load_all_studies(db.db())->empty());

  Study first = sample_study("s1", "2024-05-01T10:00:00Z");
  Study second = sample_study("s2", "2024-05-01T11:00:00Z");
  ASSERT_TRUE(insert_study_row(db.db(), first).ok());
  ASSERT_TRUE(insert_study_row(db.db(), second).ok());
  auto loaded = load_study(db.db(), "s1");
  ASSERT_TRUE(loaded.ok()) << loaded.error().message;
  EXPECT_EQ(**loaded, first);

  auto all = load_all_studies(db.db());
  ASSERT_TRUE(all.ok());
  ASSERT_EQ(all->size(), 2u);
  // s2 was updated at 11:00 and s1 at 10:00, so newest-first puts s2 first.
  EXPECT_EQ((*all)[0].id, "s2");

  Study changed = first;
  changed.created_at = at("2030-01-01T00:00:00Z");
  changed.updated_at = at("2024-05-02T00:00:00Z");
  changed.is_solved = true;
  changed.tags.clear();
  changed.spot.reset();
  // The update writes every changed field except created_at, which keeps its inserted value.
  ASSERT_TRUE(update_study_row(db.db(), changed).ok());
  Study expected = changed;
  expected.created_at = first.created_at;
  EXPECT_EQ(**load_study(db.db(), "s1"), expected);
  // Cleared tags are stored as the text [], and a reset spot as NULL.
  EXPECT_EQ(db.scalar("SELECT tags || '/' || (spot_json IS NULL) FROM studies WHERE id = 's1'"),
            "[]/1");

  changed.is_solved = false;
  ASSERT_TRUE(update_study_row(db.db(), changed).ok());
  EXPECT_FALSE((*load_study(db.db(), "s1"))->is_solved);
  // Updating an id with no row succeeds without inserting one.
  EXPECT_TRUE(update_study_row(db.db(), sample_study("nobody", "2024-05-01T10:00:00Z")).ok());

  auto duplicate = insert_study_row(db.db(), first);
  ASSERT_FALSE(duplicate.ok());
  EXPECT_EQ(duplicate.error().message, "UNIQUE constraint failed: studies.id");
}

TEST(StudyStore, AbsentContentIsStoredAsNull) {
  TempDatabase db;
  Study bare;
  bare.id = "s";
  bare.name = "n";
  ASSERT_TRUE(insert_study_row(db.db(), bare).ok());
  // The tags text followed by five 1s means every optional JSON column is NULL.
  EXPECT_EQ(db.scalar("SELECT tags || (spot_json IS NULL) || (tree_json IS NULL) || "
                      "(range_oop_json IS NULL) || (range_ip_json IS NULL) || "
                      "(solve_metadata_json IS NULL) FROM studies"),
            "[]11111");
  EXPECT_EQ(**load_study(db.db(), "s"), bare);
}

TEST(StudyStore, DamagedCellsReadTolerantly) {
  TempDatabase db;
  ASSERT_TRUE(insert_study_row(db.db(), sample_study("s1", "2024-05-01T10:00:00Z")).ok());
  // Each damaged cell is one the reader tolerates: JSON of an unknown shape, unparseable JSON, a
  // non-string tag, is_solved 2 and unreadable created_at text.
  db.exec(
      "UPDATE studies SET spot_json = '{\"nope\":1}', tags = '[1]', range_oop_json = '5', "
      "tree_json = '{', solve_metadata_json = '{}', is_solved = 2, created_at = 'soon'");
  auto before = now_utc();
  auto loaded = load_study(db.db(), "s1");
  ASSERT_TRUE(loaded.ok()) << loaded.error().message;
  const Study& s = **loaded;
  EXPECT_FALSE(s.spot.has_value());
  EXPECT_FALSE(s.tree.has_value());
  EXPECT_FALSE(s.range_oop.has_value());
  EXPECT_FALSE(s.solve_metadata.has_value());
  EXPECT_TRUE(s.tags.empty());
  // A nonzero is_solved of 2 reads as true.
  EXPECT_TRUE(s.is_solved);
  // Unreadable created_at text loads as the current time.
  EXPECT_GE(s.created_at, before);
  EXPECT_EQ(s.name, "Study s1");
}

TEST(StudyStore, MissingRequiredColumnsFailTheRow) {
  TempDatabase db;
  ASSERT_TRUE(insert_study_row(db.db(), sample_study("s1", "2024-05-01T10:00:00Z")).ok());
  struct Case {
    const char* update;
    const char* error;
  };
  // Zero-based SELECT indexes are tags 4, spot_json 5 and is_solved 9. 4294967296 (2^32) exceeds
  // the 32-bit read of is_solved.
  const Case cases[] = {
      {"tags = NULL", "Invalid column type Null at index: 4, name: tags"},
      {"is_solved = NULL", "Invalid column type Null at index: 9, name: is_solved"},
      {"is_solved = 4294967296", "Integer 4294967296 out of range at index 9"},
      {"spot_json = x'00'", "Invalid column type Blob at index: 5, name: spot_json"},
  };
  for (const auto& c : cases) {
    // Each case starts again from a fresh row so that only its own damage is present.
    db.exec("DELETE FROM studies");
    ASSERT_TRUE(insert_study_row(db.db(), sample_study("s1", "2024-05-01T10:00:00Z")).ok());
    db.exec(std::string("UPDATE studies SET ") + c.update);
    auto one = load_study(db.db(), "s1");
    ASSERT_FALSE(one.ok()) << c.update;
    EXPECT_EQ(one.error().message, c.error);
    auto all = load_all_studies(db.db());
    ASSERT_FALSE(all.ok());
    // The list loader prefixes the same row error with the Text-at-index-0 conversion text.
    EXPECT_EQ(all.error().message,
              std::string("Conversion error from type Text at index: 0, ") + c.error);
  }
}

TEST(StudyStore, MarkSolvedChangesOnlyTheSolveColumns) {
  TempDatabase db;
  Study study = sample_study("s1", "2024-05-01T10:00:00Z");
  study.solve_metadata.reset();
  ASSERT_TRUE(insert_study_row(db.db(), study).ok());
  auto before = now_utc();
  // Marking sets is_solved, the metadata and updated_at (to the current time), and returns true
  // when a row matched. Other columns stay as inserted, which the comparison below checks after
  // restoring those three fields.
  auto marked = mark_study_solved(db.db(), "s1", sample_metadata());
  ASSERT_TRUE(marked.ok());
  EXPECT_TRUE(*marked);
  Study after = **load_study(db.db(), "s1");
  EXPECT_TRUE(after.is_solved);
  EXPECT_EQ(after.solve_metadata, sample_metadata());
  EXPECT_GE(after.updated_at, before);
  after.is_solved = study.is_solved;
  after.solve_metadata = study.solve_metadata;
  after.updated_at = study.updated_at;
  EXPECT_EQ(after, study);
  // An id with no row returns false rather than an error.
  EXPECT_FALSE(*mark_study_solved(db.db(), "nobody", sample_metadata()));
}

TEST(SnapshotStore, ListsNewestFirstAndCascadesWithTheStudy) {
  TempDatabase db;
  ASSERT_TRUE(insert_study_row(db.db(), sample_study("s1", "2024-05-01T10:00:00Z")).ok());
  ASSERT_TRUE(
      insert_study_snapshot(db.db(), sample_snapshot("p1", "s1", "2024-05-01T10:00:00Z")).ok());
  ASSERT_TRUE(
      insert_study_snapshot(db.db(), sample_snapshot("p2", "s1", "2024-05-01T12:00:00Z")).ok());
  ASSERT_TRUE(
      insert_study_snapshot(db.db(), sample_snapshot("p3", "s1", "2024-05-01T11:00:00Z")).ok());

  auto one = load_study_snapshot(db.db(), "p1");
  ASSERT_TRUE(one.ok()) << one.error().message;
  EXPECT_EQ(**one, sample_snapshot("p1", "s1", "2024-05-01T10:00:00Z"));
  auto listed = load_study_snapshots(db.db(), "s1");
  ASSERT_TRUE(listed.ok()) << listed.error().message;
  std::vector<std::string> order;
  for (const auto& s : *listed) order.push_back(s.id);
  // Listing is by created_at descending: p2 at 12:00, p3 at 11:00, p1 at 10:00.
  EXPECT_EQ(order, (std::vector<std::string>{"p2", "p3", "p1"}));

  auto orphan =
      insert_study_snapshot(db.db(), sample_snapshot("p9", "missing", "2024-05-01T10:00:00Z"));
  ASSERT_FALSE(orphan.ok());
  // A snapshot whose study does not exist is refused by the foreign key.
  EXPECT_EQ(orphan.error().message, "FOREIGN KEY constraint failed");

  // Deletes return the number of rows removed, so a repeated delete returns 0.
  EXPECT_EQ(*delete_study_snapshot_row(db.db(), "p3"), 1);
  EXPECT_EQ(*delete_study_snapshot_row(db.db(), "p3"), 0);
  EXPECT_EQ(*delete_study_row(db.db(), "s1"), 1);
  // Removing the study also removed its remaining snapshots.
  EXPECT_TRUE(load_study_snapshots(db.db(), "s1")->empty());
  EXPECT_EQ(*delete_study_row(db.db(), "s1"), 0);
}

TEST(SnapshotStore, TriggerTextsAndDamagedCells) {
  TempDatabase db;
  ASSERT_TRUE(insert_study_row(db.db(), sample_study("s1", "2024-05-01T10:00:00Z")).ok());
  struct Case {
    const char* trigger;
    SnapshotTrigger expected;
  };
  const Case cases[] = {
      {"auto_before_solve", SnapshotTrigger::AutoBeforeSolve},
      {"auto_before_restore", SnapshotTrigger::AutoBeforeRestore},
      {"AUTO_BEFORE_SOLVE", SnapshotTrigger::Manual},
      {"Manual", SnapshotTrigger::Manual},
      {"", SnapshotTrigger::Manual},
  };
  ASSERT_TRUE(
      insert_study_snapshot(db.db(), sample_snapshot("p1", "s1", "2024-05-01T10:00:00Z")).ok());
  for (const auto& c : cases) {
    db.exec(std::string("UPDATE study_snapshots SET trigger_kind = '") + c.trigger + "'");
    // Only the two exact automatic names map to their triggers. Other casing, "Manual" and empty
    // text all read as Manual.
    EXPECT_EQ((*load_study_snapshot(db.db(), "p1"))->trigger, c.expected) << c.trigger;
  }
  // As with studies, unparseable tree and tags load empty, and is_solved 2 reads as true.
  db.exec("UPDATE study_snapshots SET tree_json = '{', tags = 'x', is_solved = 2");
  auto read = load_study_snapshot(db.db(), "p1");
  ASSERT_TRUE(read.ok());
  EXPECT_FALSE((*read)->tree.has_value());
  EXPECT_TRUE((*read)->tags.empty());
  EXPECT_TRUE((*read)->is_solved);

  // In the snapshot SELECT, is_solved sits at index 11 and tags at 6.
  db.exec("UPDATE study_snapshots SET is_solved = 4294967296");
  EXPECT_EQ(load_study_snapshot(db.db(), "p1").error().message,
            "Integer 4294967296 out of range at index 11");
  // is_solved is reset first so that the blob tags cell is the only damage.
  db.exec("UPDATE study_snapshots SET is_solved = 0, tags = x'00'");
  EXPECT_EQ(load_study_snapshot(db.db(), "p1").error().message,
            "Invalid column type Blob at index: 6, name: tags");
}

TEST(StudyStore, EveryOperationNeedsAnOpenDatabase) {
  Database closed;
  const std::string expected = "Database not initialized";
  EXPECT_EQ(load_study(closed, "s").error().message, expected);
  EXPECT_EQ(load_all_studies(closed).error().message, expected);
  EXPECT_EQ(insert_study_row(closed, sample_study("s", "2024-05-01T10:00:00Z")).error().message,
            expected);
  EXPECT_EQ(mark_study_solved(closed, "s", sample_metadata()).error().message, expected);
  EXPECT_EQ(delete_study_row(closed, "s").error().message, expected);
  EXPECT_EQ(load_study_snapshots(closed, "s").error().message, expected);
}

}  // namespace
}  // namespace veltraxin::persistence
