#pragma once
// The JSON forms of studies, snapshots and solve metadata, declared once for
// the record engine: written with every key in declaration order (none as
// null, date-times ending in Z), read from an object by key or from the
// positional array form.

#include <array>
#include <string>
#include <string_view>
#include <tuple>

#include "core/result.h"
#include "domain/game_tree.h"
#include "domain/range.h"
#include "domain/spot.h"
#include "json/record.h"
#include "json/timestamp.h"
#include "persistence/study.h"

namespace veltraxin::json {

template <>
struct RecordForm<persistence::SolveMetadata> {
  using M = persistence::SolveMetadata;
  static constexpr std::string_view name = "SolveMetadata";
  static constexpr auto fields = std::make_tuple(
      required("solve_id", &M::solve_id), optional("library_record_id", &M::library_record_id),
      optional("exact_fingerprint", &M::exact_fingerprint),
      optional("source_kind", &M::source_kind), optional("sync_state", &M::sync_state),
      required("started_at", &M::started_at), optional("completed_at", &M::completed_at),
      required("iterations_completed", &M::iterations_completed),
      required("total_iterations", &M::total_iterations),
      optional("final_exploitability", &M::final_exploitability),
      required("elapsed_ms", &M::elapsed_ms),
      required<Usize>("tree_node_count", &M::tree_node_count),
      required<Usize>("tree_terminal_count", &M::tree_terminal_count),
      required<Usize>("oop_combo_count", &M::oop_combo_count),
      required<Usize>("ip_combo_count", &M::ip_combo_count));
};

template <>
struct RecordForm<persistence::Study> {
  using S = persistence::Study;
  static constexpr std::string_view name = "Study";
  static constexpr auto fields = std::make_tuple(
      required("id", &S::id), required("name", &S::name), required("created_at", &S::created_at),
      required("updated_at", &S::updated_at), required("tags", &S::tags),
      optional("spot", &S::spot), optional("tree", &S::tree), optional("range_oop", &S::range_oop),
      optional("range_ip", &S::range_ip), required("is_solved", &S::is_solved),
      optional("solve_metadata", &S::solve_metadata));
};

// A trigger taken back from its name is lenient: only the two automatic
// names are recognised, every other text means a manual snapshot.
template <>
struct EnumForm<persistence::SnapshotTrigger> {
  static constexpr std::array<std::string_view, 3> names{"manual", "auto_before_solve",
                                                         "auto_before_restore"};
  static constexpr persistence::SnapshotTrigger fallback = persistence::SnapshotTrigger::Manual;
};

// Written only: no reader of a snapshot's JSON form exists.
template <>
struct RecordForm<persistence::StudySnapshot> {
  using P = persistence::StudySnapshot;
  static constexpr std::string_view name = "StudySnapshot";
  static constexpr auto fields = std::make_tuple(
      required("id", &P::id), required("study_id", &P::study_id),
      required("created_at", &P::created_at), required("label", &P::label),
      required("trigger", &P::trigger), required("name", &P::name), required("tags", &P::tags),
      optional("spot", &P::spot), optional("tree", &P::tree), optional("range_oop", &P::range_oop),
      optional("range_ip", &P::range_ip), required("is_solved", &P::is_solved),
      optional("solve_metadata", &P::solve_metadata));
};

}  // namespace veltraxin::json

namespace veltraxin::persistence {

std::string study_json(const Study& study);
std::string study_snapshot_json(const StudySnapshot& snapshot);
std::string solve_metadata_json(const SolveMetadata& metadata);
// The result of `create_study`: {"study": ...}.
std::string write_study_wrapper_json(const Study& study);

// A whole stored document (the `solve_metadata_json` column).
Result<SolveMetadata> parse_solve_metadata_json(std::string_view text);

}  // namespace veltraxin::persistence
