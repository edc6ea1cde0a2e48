/*
 * Tests the study commands against a temporary database: creating, reading, updating and deleting
 * studies, taking snapshots, and restoring them. Each test builds its studies with
 * study_with_content and creates a study before snapshotting it, because create_snapshot refuses
 * an unknown study id. Restoring first stores the study's current content as an automatic
 * snapshot, so a restore can itself be undone. log::Capture objects check the info lines the
 * commands write.
 */
#include "commands/study.h"

#include <gtest/gtest.h>

#include "core/clock.h"
#include "core/log.h"
#include "support/solve_fixture.h"
#include "support/temp_database.h"

namespace veltraxin::commands {
namespace {

using persistence::SnapshotTrigger;
using persistence::Study;

// Fills spot, tree and both ranges from the tiny river solve config, so the creation log reads
// tree=true, oop=true, ip=true and the restore test has content to lose and get back. created_at
// is set one hour in the past, which leaves room for the restore test to see updated_at move later
// than it.
Study study_with_content(const std::string& id, const std::string& name) {
  const solver::SolveConfig config = testing::tiny_river_config(1);
  Study study;
  study.id = id;
  study.name = name;
  study.created_at = now_utc() - std::chrono::hours(1);
  study.updated_at = study.created_at;
  study.tags = {"river", "srp"};
  study.spot = config.spot;
  study.tree = config.tree;
  study.range_oop = config.ranges[domain::kOopRangeSlot];
  study.range_ip = config.ranges[domain::kIpRangeSlot];
  return study;
}

class StudyCommands : public ::testing::Test {
 protected:
  // gtest builds a new fixture for each test, so every test starts from its own empty database.
  testing::TempDatabase database_;
  persistence::Database& db() { return database_.db(); }
};

TEST_F(StudyCommands, CreateGetUpdateDelete) {
  log::Capture logs;
  Study study = study_with_content("s1", "Ks9d5c");
  auto created = create_study(db(), study);
  ASSERT_TRUE(created.ok());
  EXPECT_EQ(*created, study);
  EXPECT_TRUE(
      logs.contains(log::Level::Info, "Study created: Ks9d5c (tree=true, oop=true, ip=true)"));
  // get_study returns a result holding an optional: an unknown id is a successful lookup with no
  // value, not an error.
  EXPECT_EQ(get_study(db(), "s1")->value(), study);
  EXPECT_FALSE(get_study(db(), "nope")->has_value());

  study.name = "renamed";
  study.tree.reset();
  ASSERT_TRUE(update_study(db(), study).ok());
  EXPECT_EQ(get_study(db(), "s1")->value().name, "renamed");
  EXPECT_FALSE(get_study(db(), "s1")->value().tree.has_value());
  EXPECT_TRUE(update_study(db(), study_with_content("nope", "x")).ok());  // unknown id: no error

  ASSERT_TRUE(create_snapshot(db(), "s1", "", "manual").ok());
  // delete_study returns the number of studies removed: 1 the first time, 0 on a repeat, which is
  // not an error.
  EXPECT_EQ(*delete_study(db(), "s1"), 1u);
  EXPECT_EQ(*delete_study(db(), "s1"), 0u);
  // The study's snapshots go with it.
  EXPECT_TRUE(list_snapshots(db(), "s1")->empty());
}

TEST_F(StudyCommands, SnapshotLabelsAndTriggers) {
  ASSERT_TRUE(create_study(db(), study_with_content("s1", "spot")).ok());
  struct Case {
    std::string label;
    std::string trigger;
    std::string stored_label;
    SnapshotTrigger stored_trigger;
  };
  // A blank label falls back to a default chosen by the trigger. Trigger names match only in exact
  // lower case, so "Manual", "AUTO_BEFORE_SOLVE" and the empty trigger all become Manual with the
  // label "Snapshot". A non-blank label is trimmed of spaces and tabs.
  const std::vector<Case> cases = {
      {"   ", "manual", "Snapshot", SnapshotTrigger::Manual},
      {"   ", "auto_before_solve", "Before re-solve", SnapshotTrigger::AutoBeforeSolve},
      {"   ", "auto_before_restore", "Before restoring snapshot",
       SnapshotTrigger::AutoBeforeRestore},
      {"", "Manual", "Snapshot", SnapshotTrigger::Manual},
      {"", "AUTO_BEFORE_SOLVE", "Snapshot", SnapshotTrigger::Manual},
      {"  baseline run \t", "", "baseline run", SnapshotTrigger::Manual},
  };
  log::Capture logs;
  for (const Case& c : cases) {
    auto snapshot = create_snapshot(db(), "s1", c.label, c.trigger);
    ASSERT_TRUE(snapshot.ok()) << c.trigger;
    EXPECT_EQ(snapshot->label, c.stored_label) << "label '" << c.label << "' trigger " << c.trigger;
    EXPECT_EQ(snapshot->trigger, c.stored_trigger) << c.trigger;
    EXPECT_EQ(snapshot->study_id, "s1");
    // 36 characters is the length of a hyphenated UUID string.
    EXPECT_EQ(snapshot->id.size(), 36u);
  }
  // The log names the study by its name ("spot"), not its id.
  EXPECT_TRUE(logs.contains(log::Level::Info, "Snapshot created: study=spot label=baseline run"));
  EXPECT_EQ(list_snapshots(db(), "s1")->size(), cases.size());
  EXPECT_EQ(create_snapshot(db(), "ghost", "x", "manual").error().message,
            "Study not found: ghost");
}

TEST_F(StudyCommands, RestoreKeepsTheCurrentContentAsAnAutomaticSnapshotFirst) {
  const Study original = study_with_content("s1", "before");
  ASSERT_TRUE(create_study(db(), original).ok());
  // The baseline is taken while the study is still named "before" and still has its tree and
  // ranges.
  auto baseline = create_snapshot(db(), "s1", "baseline", "manual");
  ASSERT_TRUE(baseline.ok());

  // The study moves on: new name, no tree, no ranges. The snapshot is an
  // independent copy and keeps the old content.
  Study changed = original;
  changed.name = "after";
  changed.tree.reset();
  changed.range_oop.reset();
  changed.range_ip.reset();
  ASSERT_TRUE(update_study(db(), changed).ok());

  log::Capture logs;
  auto restored = restore_snapshot(db(), baseline->id);
  ASSERT_TRUE(restored.ok());
  EXPECT_EQ(restored->id, "s1");
  // Restoring keeps the study's own id and creation time and only moves updated_at forward.
  EXPECT_EQ(restored->created_at, original.created_at);
  EXPECT_GT(restored->updated_at, original.updated_at);
  EXPECT_EQ(restored->name, "before");
  EXPECT_EQ(restored->tree, original.tree);
  EXPECT_EQ(restored->range_oop, original.range_oop);
  EXPECT_EQ(get_study(db(), "s1")->value().name, "before");
  EXPECT_TRUE(logs.contains(log::Level::Info, "Snapshot restored: study=before from 'baseline'"));

  auto snapshots = list_snapshots(db(), "s1");
  ASSERT_TRUE(snapshots.ok());
  // Two snapshots: the manual baseline and the automatic one written just before the restore.
  ASSERT_EQ(snapshots->size(), 2u);
  const persistence::StudySnapshot& automatic = snapshots->front();  // newest first
  // The automatic label quotes the label of the snapshot being restored.
  EXPECT_EQ(automatic.label, "Before restoring 'baseline'");
  EXPECT_EQ(automatic.trigger, SnapshotTrigger::AutoBeforeRestore);
  EXPECT_EQ(automatic.name, "after");
  EXPECT_FALSE(automatic.tree.has_value());

  // Restoring the automatic snapshot removes the tree and ranges again.
  auto undone = restore_snapshot(db(), automatic.id);
  ASSERT_TRUE(undone.ok());
  EXPECT_FALSE(undone->tree.has_value());
  EXPECT_FALSE(undone->range_ip.has_value());
}

TEST_F(StudyCommands, RestoreRefusesMissingSnapshotOrStudyAndStoresNothing) {
  EXPECT_EQ(restore_snapshot(db(), "nope").error().message, "Snapshot not found: nope");
  // An id pasted from anywhere comes back cut, not whole.
  const std::string long_id(10'000, 'x');
  // The id in the message is cut to 200 characters followed by an ellipsis.
  EXPECT_EQ(restore_snapshot(db(), long_id).error().message,
            "Snapshot not found: " + std::string(200, 'x') + "…");
  EXPECT_EQ(create_snapshot(db(), long_id, "x", "manual").error().message,
            "Study not found: " + std::string(200, 'x') + "…");
  ASSERT_TRUE(create_study(db(), study_with_content("s1", "x")).ok());
  auto snapshot = create_snapshot(db(), "s1", "keep", "manual");
  ASSERT_TRUE(snapshot.ok());
  // The snapshot outlives its study only while foreign keys are off; put it
  // back by hand to reach the "owning study" refusal.
  database_.exec("PRAGMA foreign_keys = OFF");
  database_.exec("DELETE FROM studies WHERE id = 's1'");
  EXPECT_EQ(restore_snapshot(db(), snapshot->id).error().message, "Owning study not found: s1");
  // The refused restore added no automatic snapshot: only the "keep" snapshot is left.
  EXPECT_EQ(database_.scalar("SELECT COUNT(*) FROM study_snapshots"), "1");
  // Like delete_study, this returns the number of rows removed, so a second delete gives 0.
  EXPECT_EQ(*delete_snapshot(db(), snapshot->id), 1u);
  EXPECT_EQ(*delete_snapshot(db(), snapshot->id), 0u);
}

}  // namespace
}  // namespace veltraxin::commands
