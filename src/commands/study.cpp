/*
 * Study and snapshot commands over the persistence store: most pass straight through, while
 * snapshot creation and restore build their rows here. build_study_snapshot copies a study's
 * content fields into a new snapshot with its own id and time. create_snapshot uses it with a
 * label and trigger from the page. restore_snapshot uses it to keep the study's present content
 * before overwriting that content with the snapshot's. The row counts the store returns signed are
 * handed back unsigned.
 */
#include "commands/study.h"

#include <fmt/format.h>

#include "core/clock.h"
#include "core/log.h"
#include "core/uuid.h"
#include "json/messages.h"

namespace veltraxin::commands {
namespace {

constexpr const char* kLogTarget = "veltraxin_lib::commands::study";

// Label used when the page's label is blank after trimming; Manual falls through to the same
// "Snapshot" returned after the switch.
std::string default_label(persistence::SnapshotTrigger trigger) {
  switch (trigger) {
    case persistence::SnapshotTrigger::AutoBeforeSolve:
      return "Before re-solve";
    case persistence::SnapshotTrigger::AutoBeforeRestore:
      return "Before restoring snapshot";
    case persistence::SnapshotTrigger::Manual:
      break;
  }
  return "Snapshot";
}

// Strips spaces, tabs, newlines, carriage returns, form feeds and vertical tabs from both ends; an
// empty or all-blank text gives an empty string, which create_snapshot treats as no label.
// Example: "  Flop \n" gives "Flop".
std::string trim(const std::string& text) {
  constexpr const char* kBlank = " \t\n\r\f\v";
  const auto first = text.find_first_not_of(kBlank);
  if (first == std::string::npos) return {};
  const auto last = text.find_last_not_of(kBlank);
  return text.substr(first, last - first + 1);
}

}  // namespace

persistence::StudySnapshot build_study_snapshot(const persistence::Study& study, std::string label,
                                                persistence::SnapshotTrigger trigger) {
  // Only the study's content fields are copied; the snapshot gets its own id and creation time,
  // and the study's created_at and updated_at are not carried over.
  persistence::StudySnapshot snapshot;
  snapshot.id = new_uuid_v4();
  snapshot.study_id = study.id;
  snapshot.created_at = now_utc();
  snapshot.label = std::move(label);
  snapshot.trigger = trigger;
  snapshot.name = study.name;
  snapshot.tags = study.tags;
  snapshot.spot = study.spot;
  snapshot.tree = study.tree;
  snapshot.range_oop = study.range_oop;
  snapshot.range_ip = study.range_ip;
  snapshot.is_solved = study.is_solved;
  snapshot.solve_metadata = study.solve_metadata;
  return snapshot;
}

Result<persistence::Study> create_study(persistence::Database& db,
                                        const persistence::Study& study) {
  VX_CHECK(persistence::insert_study_row(db, study));
  VX_INFO(kLogTarget, "Study created: {} (tree={}, oop={}, ip={})", study.name,
          study.tree.has_value(), study.range_oop.has_value(), study.range_ip.has_value());
  return study;
}

Status update_study(persistence::Database& db, const persistence::Study& study) {
  return persistence::update_study_row(db, study);
}

Result<std::uint64_t> delete_study(persistence::Database& db, const std::string& id) {
  // Returns the count the store reports for the delete, converted to unsigned.
  VX_TRY(std::int64_t removed, persistence::delete_study_row(db, id));
  return static_cast<std::uint64_t>(removed);
}

Result<std::optional<persistence::Study>> get_study(persistence::Database& db,
                                                    const std::string& id) {
  return persistence::load_study(db, id);
}

Result<std::vector<persistence::StudySnapshot>> list_snapshots(persistence::Database& db,
                                                               const std::string& study_id) {
  return persistence::load_study_snapshots(db, study_id);
}

Result<persistence::StudySnapshot> create_snapshot(persistence::Database& db,
                                                   const std::string& study_id,
                                                   const std::string& label,
                                                   const std::string& trigger) {
  // A missing study is an error rather than an empty result; the id in the message goes through
  // clip_quoted_value.
  VX_TRY(std::optional<persistence::Study> study, persistence::load_study(db, study_id));
  if (!study)
    return make_error(fmt::format("Study not found: {}", json::clip_quoted_value(study_id)));
  // Exact texts only: any other trigger text, other letter case included, is a
  // manual snapshot.
  const persistence::SnapshotTrigger kind = persistence::snapshot_trigger_from_name(trigger);
  // A label blank after trimming falls back to the trigger's default, e.g. label "   " with a
  // trigger that resolves to AutoBeforeSolve gives "Before re-solve".
  std::string trimmed = trim(label);
  persistence::StudySnapshot snapshot = build_study_snapshot(
      *study, trimmed.empty() ? default_label(kind) : std::move(trimmed), kind);
  VX_CHECK(persistence::insert_study_snapshot(db, snapshot));
  VX_INFO(kLogTarget, "Snapshot created: study={} label={}", study->name, snapshot.label);
  return snapshot;
}

Result<std::uint64_t> delete_snapshot(persistence::Database& db, const std::string& id) {
  VX_TRY(std::int64_t removed, persistence::delete_study_snapshot_row(db, id));
  return static_cast<std::uint64_t>(removed);
}

Result<persistence::Study> restore_snapshot(persistence::Database& db, const std::string& id) {
  VX_TRY(std::optional<persistence::StudySnapshot> snapshot,
         persistence::load_study_snapshot(db, id));
  if (!snapshot)
    return make_error(fmt::format("Snapshot not found: {}", json::clip_quoted_value(id)));
  // The owning study is loaded before anything is written, so a snapshot whose study is gone fails
  // with the database unchanged.
  VX_TRY(std::optional<persistence::Study> study, persistence::load_study(db, snapshot->study_id));
  if (!study) return make_error(fmt::format("Owning study not found: {}", snapshot->study_id));

  // The study's present content is kept first, so the restore can be undone.
  VX_CHECK(persistence::insert_study_snapshot(
      db, build_study_snapshot(*study, fmt::format("Before restoring '{}'", snapshot->label),
                               persistence::SnapshotTrigger::AutoBeforeRestore)));

  // Built fresh rather than edited from `study`: id and created_at come from the current study,
  // updated_at is now, and every content field comes from the snapshot; any Study field not set
  // here keeps its default.
  persistence::Study restored;
  restored.id = study->id;
  restored.created_at = study->created_at;
  restored.updated_at = now_utc();
  restored.name = snapshot->name;
  restored.tags = snapshot->tags;
  restored.spot = snapshot->spot;
  restored.tree = snapshot->tree;
  restored.range_oop = snapshot->range_oop;
  restored.range_ip = snapshot->range_ip;
  restored.is_solved = snapshot->is_solved;
  restored.solve_metadata = snapshot->solve_metadata;
  // The pre-restore snapshot is already stored by this point, so if this update fails that
  // snapshot remains while the study keeps its old content.
  VX_CHECK(persistence::update_study_row(db, restored));
  VX_INFO(kLogTarget, "Snapshot restored: study={} from '{}'", restored.name, snapshot->label);
  return restored;
}

}  // namespace veltraxin::commands
