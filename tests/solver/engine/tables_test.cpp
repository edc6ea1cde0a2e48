/*
 * Tests the flat per-node tables the engine builds, along with weighted-combo collection and
 * solver initialization. A layout stacks one block per node, sized action count times combo count,
 * with offsets marking where each block starts. Initialization gives each decision node such a
 * block and each chance node an empty one, and it refuses malformed trees.
 */
#include <gtest/gtest.h>

#include "core/log.h"
#include "solver/engine/engine_fixture.h"
#include "solver/engine/solver_engine.h"

namespace veltraxin::solver::engine {
namespace {

using testing::make_config;
using testing::SpotSpec;

TEST(NodeTableLayout, RefusesCountListsOfDifferentLengths) {
  const auto layout = build_node_table_layout({1, 2, 3}, {1, 2, 3, 4});
  ASSERT_FALSE(layout.ok());
  EXPECT_EQ(layout.error().message, "action_counts and combo_counts must have one entry per node");
}

TEST(NodeTableLayout, BlocksAreRowMajorAndOutOfRangeRowsThrow) {
  // Blocks of 2×4, 0×0 and 3×5 give offsets 0, 8, 8, 23. Rows are combos, so node 2 row 4 starts
  // at 8 + 4×3 = 20 and holds 3 entries.
  auto layout = build_node_table_layout({2, 0, 3}, {4, 0, 5});
  ASSERT_TRUE(layout.ok());
  EXPECT_EQ(layout->node_offsets, (std::vector<uint64_t>{0, 8, 8, 23}));
  EXPECT_EQ(layout->regrets.size(), 23u);
  const RowSlices row = node_table_range(*layout, 2, 4);
  EXPECT_EQ(row.regrets.data() - layout->regrets.data(), 8 + 4 * 3);
  EXPECT_EQ(row.regrets.size(), 3u);
  // Node 2 has combos 0 to 4, and index 3 is past the last of the three nodes.
  EXPECT_THROW(node_table_range(*layout, 2, 5), InvariantError);
  EXPECT_THROW(node_table_range(*layout, 3, 0), InvariantError);
}

TEST(WeightedCombos, ClampsWeightsAndDropsWhatIsNoHand) {
  domain::PlayerRange range;
  // Weights above 1 clamp to 1. Zero or negative weights, an unparseable key and a pair repeating
  // one card are all dropped.
  range.combos = {{"AsKh", 1.7},  {"QhQd", 0.25}, {"JhJd", 0.0},
                  {"Td9d", -1.0}, {"xxyy", 1.0},  {"AhAh", 1.0}};
  const auto combos = collect_weighted_combos(range);
  ASSERT_EQ(combos.size(), 2u);
  EXPECT_EQ(domain::format_card_pair_label(combos[0].cards), "QdQh");
  EXPECT_DOUBLE_EQ(combos[0].weight, 0.25);
  EXPECT_EQ(domain::format_card_pair_label(combos[1].cards), "KhAs");
  EXPECT_DOUBLE_EQ(combos[1].weight, 1.0);
}

TEST(InitializeSolver, BuildsOneBlockPerDecisionNodeAndAnEmptyOnePerChanceNode) {
  SpotSpec setup;
  setup.board = {"Ks", "7d", "2c"};
  // With no bet sizes every decision node has only a check, so a strategy row's single entry is 1.
  setup.rule = {{}, false, 0, {}};  // check, check only
  setup.oop = testing::range_of({"AhAd", "QhQd", "8c8d"});
  setup.ip = testing::range_of({"JhJd", "Tc9c"});
  setup.runouts.solve_turn = true;
  setup.runouts.max_runout_cards = 3;
  log::Capture capture;
  auto engine = new_solver_engine(make_config(setup));
  initialize_solver(*engine);
  const EngineTables& t = engine->flat;
  // root (OOP), root.0 (IP), the chance node root.0.0, and two decisions per turn card.
  EXPECT_EQ(t.node_count(), 2u + 1u + 3u * 2u);
  for (uint64_t n = 0; n < t.node_count(); ++n) {
    const uint64_t block = t.tables.node_offsets[n + 1] - t.tables.node_offsets[n];
    if (t.node_kinds[n] == kKindChance) {
      EXPECT_EQ(block, 0u);
    } else {
      EXPECT_EQ(block, t.node_action_counts[n] * t.combo_count(t.acting_side(n)));
      EXPECT_FLOAT_EQ(t.tables.current_strategy[t.tables.node_offsets[n]], 1.0f);
    }
  }
  EXPECT_TRUE(capture.contains(log::Level::Info,
                               "Solver initialized: 8 decision + 1 chance nodes, 3 OOP combos, 2 "
                               "IP combos, 4 board ranks cached"));
  EXPECT_FALSE(t.prune_flags.size());
}

TEST(InitializeSolver, RefusesATreeWhoseNodeHangsUnderTwoParents) {
  SpotSpec setup;
  setup.board = {"Ks", "7d", "2c", "9h", "4s"};
  setup.oop = testing::range_of({"AhAd"});
  setup.ip = testing::range_of({"QhQd"});
  SolveConfig config = make_config(setup);
  // root.1 (facing a bet) now also leads to root.0's child.
  auto& node = config.tree.nodes.at("root.1");
  // Points root.1's first child at root.0.1, so that node has two parents. The tree check rejects
  // it, and initialization throws.
  node.children.begin()->second = "root.0.1";
  EXPECT_FALSE(check_engine_tree(config.tree).ok());
  auto engine = new_solver_engine(config);
  EXPECT_THROW(initialize_solver(*engine), InvariantError);
}

}  // namespace
}  // namespace veltraxin::solver::engine
