/*
 * Pins the exact JSON text written for command results: the solve estimate, the tree complexity
 * estimate, spot validation, a built tree, and range creation and export. It also checks that an
 * exported tree parses back to an equal tree. Field order and number formatting are compared as
 * literal strings, so reordering a field or changing how a double is printed breaks these tests.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "commands/estimate.h"
#include "commands/range.h"
#include "commands/tree.h"

namespace veltraxin::commands {
namespace {

TEST(CommandResultForms, estimates_are_written_in_key_order) {
  // A lone terminal root with one-combo ranges takes every floor value: 1 MB of memory, 1 ms per
  // iteration and 0.1 minutes in all.
  domain::GameTree tree;
  tree.root_id = "root";
  tree.nodes["root"].id = "root";
  tree.nodes["root"].is_terminal = true;
  domain::PlayerRange one;
  one.combos["AcAd"] = 1.0;
  EXPECT_EQ(
      json::to_text(estimate_solve(tree, {one, one}, 100)),
      R"({"tree_nodes":1,"tree_decision_nodes":0,"tree_terminal_nodes":1,"tree_max_depth":0,)"
      R"("avg_branching_factor":0.0,"oop_combos":1,"ip_combos":1,"total_combo_pairs":1,)"
      R"("estimated_memory_mb":1.0,"estimated_ms_per_iteration":1.0,)"
      R"("estimated_total_minutes":0.1,"warning":"Small tree (1 nodes). Should solve quickly.",)"
      R"("severity":"ok"})");

  TreeComplexityEstimate complexity =
      estimate_tree_complexity(domain::BetSizeRule{{}, false, 0, std::nullopt}, {one, one});
  // Set to infinity to show that a non-finite double is written as null, as the last check below
  // expects for estimated_seconds_deep.
  complexity.estimated_seconds_deep = std::numeric_limits<double>::infinity();
  const std::string text = json::to_text(complexity);
  EXPECT_EQ(
      text.substr(0, text.find("\"recommended_profile_params\"")),
      R"({"estimated_nodes":7,"estimated_terminal_nodes":2,"estimated_decision_nodes":5,)"
      R"("estimated_memory_mb":0.00029754638671875,"estimated_combos_oop":1,"estimated_combos_ip":1,)"
      R"("complexity_level":"Low","warnings":[],"recommended_profile":"Deep",)");
  EXPECT_NE(
      text.find(
          R"("recommended_profile_params":{"max_iterations":10000,"convergence_threshold_mbb":2.0,)"
          R"("max_bet_sizings":3,"max_raises":4,"checkpoint_every":500,"metrics_every":100,"label":"Deep",)"),
      std::string::npos);
  EXPECT_NE(
      text.find(R"("expects_convergence":true},"estimated_seconds_exploratory":0.001,)"
                R"("estimated_seconds_study":0.009999999999999998,"estimated_seconds_deep":null})"),
      std::string::npos)
      << text;
}

TEST(CommandResultForms, spot_check_built_tree_and_range_results) {
  domain::SpotConfig spot;
  spot.stack_effective = 300;
  spot.pot_initial = 100;
  spot.big_blind = 2;
  // spr is stack over pot: 300 / 100 = 3.0.
  EXPECT_EQ(json::to_text(validate_spot(spot)), R"({"valid":true,"errors":[],"spr":3.0})");

  const std::string built =
      json::to_text(build_tree(spot, {domain::BetSizeRule{{}, false, 0, {}}}));
  // Only the prefix and the counts at the end are pinned; the node map between them is left
  // unchecked.
  EXPECT_EQ(built.substr(0, 19), R"({"tree":{"root_id":)");
  EXPECT_TRUE(built.ends_with(
      R"(},"node_count":3,"terminal_count":1,"decision_node_count":2,"max_depth":2})"))
      << built;

  // Of the AA combos, only AcAd appears in the result, with weight 1.0 and a combo_count of 1.
  const RangeResult aces = create_range({{"AA", 1.0}}, {"Ac", "Ad"});
  EXPECT_EQ(json::to_text(aces), R"({"range":{"combos":{"AcAd":1.0}},"combo_count":1})");
  EXPECT_EQ(export_range_json(aces.range), R"({"combos":{"AcAd":1.0}})");
}

TEST(CommandResultForms, exported_tree_reads_back) {
  domain::SpotConfig spot;
  spot.stack_effective = 300;
  spot.pot_initial = 100;
  // An empty rule list still builds a tree; its exported text must parse back to a tree equal
  // field by field.
  const domain::GameTree tree = build_tree(spot, {}).tree;
  const Result<domain::GameTree> back = domain::parse_game_tree_json(export_tree_json(tree));
  ASSERT_TRUE(back.ok()) << back.error().message;
  EXPECT_EQ(*back, tree);
}

}  // namespace
}  // namespace veltraxin::commands
