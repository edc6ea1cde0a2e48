// The size guard: a solve is measured from its tree's shape before anything
// is built, and refused when it cannot be held or stored.
#include "solver/solve_size.h"

#include <gtest/gtest.h>

#include "solver/engine/engine_fixture.h"

namespace veltraxin::solver {
namespace {

engine::testing::SpotSpec flop_with_runouts(std::optional<std::size_t> max_cards) {
  engine::testing::SpotSpec setup;
  setup.board = {"Qs", "Jh", "2h"};
  setup.rule = {{0.5}, /*allow_all_in=*/true, /*max_raises=*/2, {}};
  setup.oop = engine::testing::range_of({"AhAd", "KhKd", "7c7d"});
  setup.ip = engine::testing::range_of({"TdTc", "9c8c"});
  setup.runouts = {max_cards, std::nullopt, /*solve_turn=*/true, /*solve_river=*/true};
  return setup;
}

TEST(SolveSize, ShapeOfARunoutSolveIsTheTreeStartSolveBuilds) {
  const SolveConfig config = engine::testing::make_config(flop_with_runouts(5));
  const domain::TreeShape shape = solve_tree_shape(config);
  EXPECT_EQ(shape.nodes, config.tree.nodes.size());
  const SolveSizeEstimate size = estimate_solve_size(config, shape);
  // Three OOP combos and two IP combos per action of their own decisions.
  EXPECT_EQ(size.table_entries, shape.decision_actions[domain::kOopStackSlot] * 3 +
                                    shape.decision_actions[domain::kIpStackSlot] * 2);
}

TEST(SolveSize, RefusesWhatDoesNotFitTheMemoryBudgetAndPassesTheRest) {
  // The guard counts the full deal from the configuration; the tree built
  // here (five cards a street) is not what it reads.
  SolveConfig config = engine::testing::make_config(flop_with_runouts(5));
  config.max_runout_cards.reset();
  EXPECT_TRUE(check_solve_size(config, solve_memory_budget()).ok());
  const SolveSizeEstimate size = estimate_solve_size(config, solve_tree_shape(config));
  const Status refused = check_solve_size(config, size.engine_bytes - 1);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().message,
            "Solve too large: " + std::to_string(size.nodes) + " nodes, about " +
                std::to_string((size.engine_bytes + 500'000) / 1'000'000) + " MB in memory and " +
                std::to_string((size.result_bytes() + 500'000) / 1'000'000) +
                " MB of results; set max_runout_cards or use fewer bet sizes");
}

}  // namespace
}  // namespace veltraxin::solver
