/*
 * Checks that build_solve_metadata copies the ids, labels and solve state it is given, stamps both
 * times with the current clock, and counts tree nodes, terminal nodes and live combos per range.
 * An empty exploitability in the state is carried over as empty rather than as zero.
 */
#include "persistence/solve_metadata_from_solve.h"

#include <gtest/gtest.h>

#include <cmath>

#include "core/clock.h"

namespace veltraxin::persistence {
namespace {

// Three nodes, two of them terminal, are enough to tell the node count from the terminal count.
domain::GameTree three_node_tree() {
  domain::GameTree tree;
  tree.root_id = "root";
  tree.nodes["root"].id = "root";
  tree.nodes["root.0"].id = "root.0";
  tree.nodes["root.0"].is_terminal = true;
  tree.nodes["root.1"].id = "root.1";
  tree.nodes["root.1"].is_terminal = true;
  return tree;
}

TEST(SolveMetadataFromSolve, CopiesTheStateAndCountsNodesAndLiveCombos) {
  solver::SolveState state;
  state.iteration = 420;
  state.max_iterations = 1000;
  state.exploitability = 3.5;
  state.elapsed_ms = 1234;
  domain::PlayerRange oop;
  // Only positive weights count as live: 1.0 and 0.5 count, while zero, negative and NaN do not,
  // giving 2.
  oop.combos = {
      {"AcAd", 1.0}, {"KcKd", 0.5}, {"QcQd", 0.0}, {"JcJd", -1.0}, {"TcTd", std::nan("")}};
  domain::PlayerRange ip;
  ip.combos = {{"2c2d", 0.25}};

  const Timestamp before = now_utc();
  SolveMetadata metadata = build_solve_metadata("solve-1", "record-1", "abc", "solved_local",
                                                "local_only", state, three_node_tree(), oop, ip);
  EXPECT_EQ(metadata.solve_id, "solve-1");
  EXPECT_EQ(metadata.library_record_id, "record-1");
  EXPECT_EQ(metadata.exact_fingerprint, "abc");
  EXPECT_EQ(metadata.source_kind, "solved_local");
  EXPECT_EQ(metadata.sync_state, "local_only");
  EXPECT_GE(metadata.started_at, before);
  // Both times come from one clock reading, so they are equal.
  EXPECT_EQ(metadata.completed_at, metadata.started_at);
  EXPECT_EQ(metadata.iterations_completed, 420u);
  EXPECT_EQ(metadata.total_iterations, 1000u);
  EXPECT_EQ(metadata.final_exploitability, 3.5);
  EXPECT_EQ(metadata.elapsed_ms, 1234u);
  EXPECT_EQ(metadata.tree_node_count, 3u);
  EXPECT_EQ(metadata.tree_terminal_count, 2u);
  EXPECT_EQ(metadata.oop_combo_count, 2u);
  EXPECT_EQ(metadata.ip_combo_count, 1u);

  // Clears exploitability to show an empty value stays empty.
  state.exploitability.reset();
  EXPECT_FALSE(build_solve_metadata("s", "r", "f", "k", "y", state, three_node_tree(), oop, ip)
                   .final_exploitability.has_value());
}

}  // namespace
}  // namespace veltraxin::persistence
