/*
 * Builds the SolveMetadata a study keeps for a finished solve by copying the given identifiers and
 * the solver state's final counters, then deriving three counts from the tree and the two ranges.
 * Nothing here touches the database.
 */
#include "persistence/solve_metadata_from_solve.h"

#include <algorithm>

#include "core/clock.h"

namespace veltraxin::persistence {
namespace {

// Counts the map entries whose weight compares above 0.0, so a range holding weights {0.5, 0.0,
// 1.0} gives 2; a NaN weight fails the comparison and is not counted.
std::uint64_t count_combos_in_range(const domain::PlayerRange& range) {
  return static_cast<std::uint64_t>(
      std::count_if(range.combos.begin(), range.combos.end(),
                    [](const auto& entry) { return entry.second > 0.0; }));
}

}  // namespace

SolveMetadata build_solve_metadata(const std::string& solve_id,
                                   const std::string& library_record_id,
                                   const std::string& exact_fingerprint,
                                   const std::string& source_kind, const std::string& sync_state,
                                   const solver::SolveState& state, const domain::GameTree& tree,
                                   const domain::PlayerRange& oop_range,
                                   const domain::PlayerRange& ip_range) {
  const Timestamp now = now_utc();
  SolveMetadata metadata;
  metadata.solve_id = solve_id;
  metadata.library_record_id = library_record_id;
  metadata.exact_fingerprint = exact_fingerprint;
  metadata.source_kind = source_kind;
  metadata.sync_state = sync_state;
  metadata.started_at = now;
  metadata.completed_at = now;
  // Progress is copied as the state holds it, so a solve stopped early keeps iterations_completed
  // below total_iterations.
  metadata.iterations_completed = state.iteration;
  metadata.total_iterations = state.max_iterations;
  metadata.final_exploitability = state.exploitability;
  metadata.elapsed_ms = state.elapsed_ms;
  // Every node is counted, terminals included, so tree_terminal_count is never above
  // tree_node_count.
  metadata.tree_node_count = tree.nodes.size();
  metadata.tree_terminal_count = static_cast<std::uint64_t>(
      std::count_if(tree.nodes.begin(), tree.nodes.end(),
                    [](const auto& node) { return node.second.is_terminal; }));
  metadata.oop_combo_count = count_combos_in_range(oop_range);
  metadata.ip_combo_count = count_combos_in_range(ip_range);
  return metadata;
}

}  // namespace veltraxin::persistence
