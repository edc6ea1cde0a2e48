/*
 * Runs whole CFR iterations on small river and turn spots and compares the regret, strategy-sum
 * and current-strategy tables of configurations that must agree exactly. The pairs are DCFR
 * against CFR+ on the first iteration, the two linear variants, clamped discounts, one thread
 * against four, and a closing pass followed by more iterations. Further cases check that regrets
 * stay non-negative and that pruning starts on schedule while keeping an action at every node.
 * Another checks that checked-down streets under an all-in reproduce recorded table fingerprints.
 * Each spot draws its ranges from a fixed seed, so repeated calls build the same game.
 */
#include <gtest/gtest.h>
#include <tbb/task_arena.h>

#include <bit>
#include <random>

#include "domain/runout.h"
#include "solver/engine/engine_fixture.h"
#include "solver/engine/solve_loop.h"
#include "solver/engine/solver_engine.h"

namespace veltraxin::solver::engine {
namespace {

using testing::make_config;
using testing::SpotSpec;

// The fixed seed makes every call return the same 60-combo ranges, so separately built engines
// solve one identical game.
SpotSpec river_spot() {
  SpotSpec setup;
  setup.board = {"Ks", "7d", "2c", "9h", "4s"};
  setup.stack = 200;
  setup.rule = {{0.5, 1.0}, /*allow_all_in=*/true, /*max_raises=*/2, {}};
  std::mt19937_64 rng(11);
  const auto board = testing::cards(setup.board);
  setup.oop = testing::random_range(rng, board, 60);
  setup.ip = testing::random_range(rng, board, 60);
  return setup;
}

// Initialises once, then runs the given count of iterations with no closing pass.
std::unique_ptr<SolverEngine> run(SolveConfig config, int iterations) {
  auto engine = new_solver_engine(std::move(config));
  initialize_solver(*engine);
  for (int i = 0; i < iterations; ++i) run_cfr_iteration(*engine);
  return engine;
}

// Exact vector equality, so a change in any single float of the three tables fails the comparison.
void expect_same_tables(const SolverEngine& a, const SolverEngine& b) {
  EXPECT_EQ(a.flat.tables.regrets, b.flat.tables.regrets);
  EXPECT_EQ(a.flat.tables.strategy_sums, b.flat.tables.strategy_sums);
  EXPECT_EQ(a.flat.tables.current_strategy, b.flat.tables.current_strategy);
}

// After one iteration, alpha 5 and gamma 7 leave the tables exactly as CFR+ leaves them. By three
// iterations the sums must differ, so the exponents do take effect later.
TEST(CfrUpdate, DcfrFirstIterationIgnoresItsExponents) {
  SolveConfig dcfr = make_config(river_spot());
  dcfr.cfr_variant = CfrVariant::DCFR;
  dcfr.discount_alpha = 5.0;
  dcfr.discount_gamma = 7.0;
  SolveConfig plus = dcfr;
  plus.cfr_variant = CfrVariant::CFRPlus;
  expect_same_tables(*run(dcfr, 1), *run(plus, 1));
  EXPECT_NE(run(dcfr, 3)->flat.tables.strategy_sums, run(plus, 3)->flat.tables.strategy_sums);
}

// LinearCFR and LCFR with weighting give identical tables; with weighting off, LinearCFR gives the
// CFR+ tables.
TEST(CfrUpdate, LinearVariantsAgreeAndFallBackToCfrPlusWithoutWeighting) {
  SolveConfig linear = make_config(river_spot());
  linear.cfr_variant = CfrVariant::LinearCFR;
  linear.linear_weighting = true;
  SolveConfig lcfr = linear;
  lcfr.cfr_variant = CfrVariant::LCFR;
  expect_same_tables(*run(linear, 4), *run(lcfr, 4));

  linear.linear_weighting = false;
  SolveConfig plus = linear;
  plus.cfr_variant = CfrVariant::CFRPlus;
  expect_same_tables(*run(linear, 4), *run(plus, 4));
}

// A regret discount of 1.5 must behave as 1 and an average discount of -0.2 as 0.
TEST(CfrUpdate, ExperimentalDiscountsAreClampedToTheUnitInterval) {
  SolveConfig over = make_config(river_spot());
  over.cfr_variant = CfrVariant::Experimental;
  over.positive_regret_discount = 1.5;
  over.average_strategy_discount = -0.2;
  SolveConfig clamped = over;
  clamped.positive_regret_discount = 1.0;
  clamped.average_strategy_discount = 0.0;
  expect_same_tables(*run(over, 4), *run(clamped, 4));
}

// Checked for four variants, five iterations each, over every regret slot.
TEST(CfrIteration, RegretsNeverGoNegative) {
  for (CfrVariant v :
       {CfrVariant::CFRPlus, CfrVariant::LinearCFR, CfrVariant::DCFR, CfrVariant::Experimental}) {
    SolveConfig config = make_config(river_spot());
    config.cfr_variant = v;
    const auto engine = run(config, 5);
    for (float r : engine->flat.tables.regrets) ASSERT_GE(r, 0.0f);
  }
}

// A turn spot with a few river cards: enough subtrees for the pool to split.
SolveConfig turn_spot_with_river_runouts() {
  SpotSpec setup;
  setup.board = {"Ah", "Th", "4c", "3d"};
  setup.stack = 300;
  setup.rule = {{0.5, 1.0}, /*allow_all_in=*/true, /*max_raises=*/2, {}};
  std::mt19937_64 rng(5);
  const auto board = testing::cards(setup.board);
  setup.oop = testing::random_range(rng, board, 120);
  setup.ip = testing::random_range(rng, board, 120);
  SolveConfig config = make_config(setup);
  // The builder deals runouts from a flop only; hang river cards by hand.
  config.tree = domain::build_game_tree(config.spot, setup.rule, {});
  domain::RunoutOptions options;
  // The cap on runout cards keeps each turn node to six river cards, which keeps the tree small
  // yet still splittable.
  options.max_runout_cards = 6;
  domain::attach_runout_streets(config.tree, config.spot, config.spot.board.cards,
                                domain::Street::River, setup.rule, options);
  return config;
}

// The same config is solved in a one-thread arena and a four-thread arena and must leave equal
// tables, reach vectors and root values.
TEST(CfrIteration, ParallelWalkEqualsOneThreadBitForBit) {
  const SolveConfig config = turn_spot_with_river_runouts();
  std::unique_ptr<SolverEngine> single;
  tbb::task_arena one_thread(1);
  one_thread.execute([&] { single = run(config, 3); });
  tbb::task_arena many(4);
  std::unique_ptr<SolverEngine> parallel;
  many.execute([&] { parallel = run(config, 3); });
  // These guards require a large tree with at least one node flagged 1 in node_parallel, so the
  // comparison really covers the parallel walk.
  ASSERT_GT(single->flat.terminals.size(), 50u);
  const auto& forks = single->flat.node_parallel;
  ASSERT_GT(std::count(forks.begin(), forks.end(), 1), 0);
  expect_same_tables(*single, *parallel);
  for (int s = 0; s < 2; ++s) {
    EXPECT_EQ(single->flat.terminal_reach[s], parallel->flat.terminal_reach[s]);
    EXPECT_EQ(single->flat.node_reach[s], parallel->flat.node_reach[s]);
    EXPECT_EQ(single->flat.root_values[s], parallel->flat.root_values[s]);
  }
}

// With pruning_min_iterations at 100, nothing is pruned in the first 109 iterations and something
// is pruned by the 110th. A reactivation interval of 0 keeps the reactivated count at zero.
TEST(Pruning, FirstPrunesInThe110thIterationAndKeepsOneActionPerNode) {
  SpotSpec setup;
  setup.board = {"Ks", "7d", "2c", "9h", "4s"};
  setup.oop = testing::range_of({"QhQd", "JhJd"});
  setup.ip = testing::range_of({"KhKd"});  // never folds to a bet, never bets into nothing
  SolveConfig config = make_config(setup);
  config.pruning_enabled = true;
  config.pruning_min_iterations = 100;
  config.pruning_reactivate_every = 0;
  auto engine = new_solver_engine(config);
  initialize_solver(*engine);
  for (int i = 0; i < 109; ++i) run_cfr_iteration(*engine);
  EXPECT_EQ(engine->flat.pruned_actions_count, 0u);
  run_cfr_iteration(*engine);
  EXPECT_GT(engine->flat.pruned_actions_count, 0u);
  for (int i = 0; i < 50; ++i) run_cfr_iteration(*engine);
  const EngineTables& t = engine->flat;
  // Node n owns the edges in [edge_offsets[n], edge_offsets[n+1]); a node whose edges were all
  // pruned would count zero active actions.
  for (uint64_t n = 0; n < t.node_count(); ++n) {
    int active = 0;
    for (uint64_t e = t.edge_offsets[n]; e < t.edge_offsets[n + 1]; ++e)
      active += !t.prune_flags[e];
    EXPECT_GE(active, 1) << t.node_ids[n];
  }
  EXPECT_EQ(t.reactivated_actions_count, 0u);
}

// Fingerprint of every table an iteration writes and of the values it leaves
// at the root, bit for bit.
uint64_t walk_fingerprint(SolverEngine& engine) {
  // Byte-wise hash: each byte is xored into h, then h is multiplied, so any changed byte or
  // changed order alters the result.
  uint64_t h = 1469598103934665603ULL;
  auto mix = [&](const void* data, size_t bytes) {
    const auto* p = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < bytes; ++i) h = (h ^ p[i]) * 1099511628211ULL;
  };
  const EngineTables& t = engine.flat;
  mix(t.tables.regrets.data(), t.tables.regrets.size() * sizeof(float));
  mix(t.tables.strategy_sums.data(), t.tables.strategy_sums.size() * sizeof(float));
  mix(t.tables.current_strategy.data(), t.tables.current_strategy.size() * sizeof(float));
  for (int s = 0; s < 2; ++s) {
    // Only the first combo_count(s) root values of each side enter the hash.
    mix(t.root_values[s].data(), t.combo_count(s) * sizeof(double));
  }
  return h;
}

// Under an all-in call the later streets are checked down: nodes with one
// action, between runout cards. The walk through them keeps its exact results.
TEST(CfrIteration, CheckedDownStreetsUnderAnAllInKeepTheirExactResults) {
  SpotSpec setup;
  setup.board = {"Qs", "Jh", "2h"};
  setup.pot = 50;
  setup.stack = 50;
  setup.rule = {{0.5}, /*allow_all_in=*/true, /*max_raises=*/2, {}};
  setup.runouts = {4, 7, /*solve_turn=*/true, /*solve_river=*/true};
  std::mt19937_64 rng(5);
  const auto board = testing::cards(setup.board);
  setup.oop = testing::random_range(rng, board, 40);
  setup.ip = testing::random_range(rng, board, 40);
  struct Case {
    CfrVariant variant;
    uint64_t fingerprint;
  };
  // The fingerprints are recorded results; any change to the walk's arithmetic or to the order of
  // its floating-point steps changes them.
  for (const Case& c : {Case{CfrVariant::DCFR, 15362791339030207137ULL},
                        Case{CfrVariant::CFRPlus, 9491537601219332724ULL},
                        Case{CfrVariant::LinearCFR, 14559507531442334882ULL}}) {
    SolveConfig config = make_config(setup);
    config.cfr_variant = c.variant;
    config.linear_weighting = true;
    auto engine = run(config, 15);
    uint64_t single_action_nodes = 0;
    for (uint64_t n = 0; n < engine->node_count(); ++n) {
      // Counts decision nodes with exactly one action, so the case fails if the spot has no
      // checked-down path to walk.
      single_action_nodes += engine->flat.node_kinds[n] != kKindChance &&
                             engine->flat.node_action_counts[n] == 1;
    }
    EXPECT_GT(single_action_nodes, 0u);
    EXPECT_EQ(walk_fingerprint(*engine), c.fingerprint) << static_cast<int>(c.variant);
  }
}

// The closing pass shows the average strategy in the table the iterations
// play from; an iteration after it plays regret matching again, as if the
// pass had not run.
TEST(Iteration, IteratingAfterTheClosingPassPlaysTheRegretMatchedStrategy) {
  // Twelve iterations, the closing pass and eight more must equal twenty straight iterations in
  // every table.
  auto interrupted = run(make_config(river_spot()), 12);
  finalize_solve_tables(*interrupted);
  for (int i = 0; i < 8; ++i) run_cfr_iteration(*interrupted);
  auto straight = run(make_config(river_spot()), 20);
  expect_same_tables(*interrupted, *straight);
}

}  // namespace
}  // namespace veltraxin::solver::engine
