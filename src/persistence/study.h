#pragma once
// A study is the user's saved solver set-up (spot, tree, both ranges, tags)
// with the account of its last solve; a snapshot is a frozen copy of a
// study's content, taken on request or automatically before a solve or a
// restore.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/clock.h"
#include "domain/game_tree.h"
#include "domain/range.h"
#include "domain/spot.h"

namespace veltraxin::persistence {

// The short account of one finished solve kept on its study. `source_kind`
// and `sync_state` are the library record's names as free text.
struct SolveMetadata {
  std::string solve_id;
  std::optional<std::string> library_record_id;
  std::optional<std::string> exact_fingerprint;
  std::optional<std::string> source_kind;
  std::optional<std::string> sync_state;
  Timestamp started_at{};
  std::optional<Timestamp> completed_at;
  std::uint64_t iterations_completed = 0;
  std::uint64_t total_iterations = 0;
  std::optional<double> final_exploitability;
  std::uint64_t elapsed_ms = 0;
  std::uint64_t tree_node_count = 0;
  std::uint64_t tree_terminal_count = 0;
  std::uint64_t oop_combo_count = 0;
  std::uint64_t ip_combo_count = 0;

  bool operator==(const SolveMetadata&) const = default;
};

struct Study {
  std::string id;
  std::string name;
  Timestamp created_at{};
  Timestamp updated_at{};
  std::vector<std::string> tags;
  std::optional<domain::SpotConfig> spot;
  std::optional<domain::GameTree> tree;
  std::optional<domain::PlayerRange> range_oop;
  std::optional<domain::PlayerRange> range_ip;
  bool is_solved = false;
  std::optional<SolveMetadata> solve_metadata;

  bool operator==(const Study&) const = default;
};

enum class SnapshotTrigger : std::uint8_t { Manual, AutoBeforeSolve, AutoBeforeRestore };

// "manual", "auto_before_solve", "auto_before_restore".
std::string_view snapshot_trigger_name(SnapshotTrigger trigger);
// The two automatic names match byte for byte; every other text is manual.
SnapshotTrigger snapshot_trigger_from_name(std::string_view name);

struct StudySnapshot {
  std::string id;
  std::string study_id;
  Timestamp created_at{};
  std::string label;
  SnapshotTrigger trigger = SnapshotTrigger::Manual;
  std::string name;
  std::vector<std::string> tags;
  std::optional<domain::SpotConfig> spot;
  std::optional<domain::GameTree> tree;
  std::optional<domain::PlayerRange> range_oop;
  std::optional<domain::PlayerRange> range_ip;
  bool is_solved = false;
  std::optional<SolveMetadata> solve_metadata;

  bool operator==(const StudySnapshot&) const = default;
};

}  // namespace veltraxin::persistence
