/*
 * Exercises the solve loop and its entry point on a river with four combos per side. Grading maps
 * iteration count, convergence, pruning, runout mode, figure kind, exploitability and algorithm to
 * a quality. The loop measures every fifty iterations, stops at the limit or below the threshold,
 * and reports a figure per big blind. solve_with_external_cancel checks the configuration first
 * and reports errors or cancellation both in the state it returns and in the caller's state. It
 * fills the strategy and EV maps only when it solves. Runout truncation, equity realization,
 * live-card collection and ICM terminals are checked on similar setups.
 */
#include <gtest/gtest.h>

#include "core/log.h"
#include "solver/engine/api.h"
#include "solver/engine/engine_fixture.h"
#include "solver/engine/equity_realization.h"
#include "solver/engine/exploitability.h"
#include "solver/engine/output.h"
#include "solver/engine/solve_loop.h"

namespace veltraxin::solver::engine {
namespace {

using testing::make_config;
using testing::SpotSpec;

// Four fixed combos per side keep strategy keys and node counts exact.
SpotSpec small_river() {
  SpotSpec setup;
  setup.board = {"Ks", "Th", "7d", "4c", "2s"};
  setup.oop = testing::range_of({"AhAd", "KhQh", "9c8c", "6h5h"});
  setup.ip = testing::range_of({"TdTc", "KdJc", "AcQc", "8h8d"});
  return setup;
}

// Figures such as 600 and 500, or 3 and 2, fall on either side of a grade border. A converged
// clean solve grades HighPrecision even at 400. At 1.5, pruning or sampled runouts give only
// Study, and a proxy figure of 0.1 gives Rough.
TEST(SolveGrade, FollowsTheGradeTable) {
  struct Case {
    const char* what;
    uint64_t iteration;
    bool converged;
    bool pruning;
    LibraryRunoutMode runouts;
    bool true_figure;
    std::optional<double> m;
    CfrVariant algorithm;
    ExtendedQuality expected;
  };
  using Q = ExtendedQuality;
  using R = LibraryRunoutMode;
  const CfrVariant lin = CfrVariant::LinearCFR;
  const Case cases[] = {
      {"no iteration", 0, true, false, R::FullEnumeration, true, 1.0, lin, Q::Unverified},
      {"experimental", 10, false, false, R::NotApplicable, true, 900.0, CfrVariant::Experimental,
       Q::Experimental},
      {"converged clean", 10, true, false, R::FullEnumeration, true, 400.0, lin, Q::HighPrecision},
      {"converged with pruning, 1.5", 10, true, true, R::NotApplicable, true, 1.5, lin, Q::Study},
      {"600", 10, false, false, R::NotApplicable, true, 600.0, lin, Q::Rough},
      {"500", 10, false, false, R::NotApplicable, true, 500.0, lin, Q::Training},
      {"50", 10, false, false, R::NotApplicable, true, 50.0, lin, Q::Study},
      {"3", 10, false, false, R::NotApplicable, true, 3.0, lin, Q::Study},
      {"2", 10, false, false, R::NotApplicable, true, 2.0, lin, Q::HighPrecision},
      {"1.5 sampled runouts", 10, false, false, R::ApproximateSampled, true, 1.5, lin, Q::Study},
      {"proxy figure", 10, false, false, R::NotApplicable, false, 0.1, lin, Q::Rough},
  };
  for (const Case& c : cases) {
    SolveState state;
    state.iteration = c.iteration;
    state.converged = c.converged;
    state.pruning_was_active = c.pruning;
    state.runout_mode = c.runouts;
    state.is_true_exploitability = c.true_figure;
    state.exploitability = c.m;
    state.algorithm = c.algorithm;
    EXPECT_EQ(grade_solve_state(state), c.expected) << c.what;
  }
  // An error grades Unverified even after iterations have run.
  SolveState with_error;
  with_error.iteration = 10;
  with_error.error = "x";
  EXPECT_EQ(grade_solve_state(with_error), ExtendedQuality::Unverified);
}

TEST(SolveLoop, ZeroIterationsFinalisesGradesUnverifiedAndSamplesEquity) {
  SolveConfig config = make_config(small_river());
  config.max_iterations = 0;
  auto engine = new_solver_engine(config);
  SolveState state;
  const SolveState final_state = run_solve_loop(*engine, state);
  EXPECT_EQ(final_state.iteration, 0u);
  EXPECT_EQ(final_state.extended_quality, ExtendedQuality::Unverified);
  ASSERT_TRUE(final_state.equity_realization.has_value());
  // With zero iterations the equity sample still runs, but on a river nothing is sampled.
  EXPECT_FALSE(final_state.equity_realization->equity_sampled);
  // The returned state equals the caller's, so the loop writes its results into the state it was
  // handed.
  EXPECT_EQ(final_state, state);
}

// Measurements fall at iterations 50 and 100; 120 is not a multiple of 50, so no figure is taken
// at the limit.
TEST(SolveLoop, MeasuresEveryFiftyIterationsAndStopsAtTheLimit) {
  SolveConfig config = make_config(small_river());
  config.max_iterations = 120;
  config.cfr_variant = CfrVariant::DCFR;
  config.discount_alpha = 1.25;
  config.discount_gamma = 3.0;
  log::Capture capture;
  auto engine = new_solver_engine(config);
  SolveState state;
  run_solve_loop(*engine, state);
  EXPECT_EQ(state.iteration, 120u);
  EXPECT_FALSE(state.converged);
  EXPECT_TRUE(state.is_true_exploitability);
  EXPECT_EQ(state.exploitability_label, "Exploitability (mBB/hand)");
  EXPECT_EQ(state.dcfr_alpha, 1.25);
  EXPECT_EQ(state.dcfr_gamma, 3.0);
  EXPECT_EQ(state.tree_size, 4u);
  // The start log prints alpha and gamma by their Greek letters and prints 3.0 as 3.
  EXPECT_TRUE(capture.contains(
      log::Level::Info,
      "Solve starting: algorithm=DCFR α=1.25 γ=3 profile=custom, max_iter=120, threshold=0"));
  // The figure is the one measured at iteration 100.
  auto replay = new_solver_engine(config);
  initialize_solver(*replay);
  // Replays exactly 100 iterations, with no closing pass, to match the engine as it stood at that
  // measurement.
  for (int i = 0; i < 100; ++i) run_cfr_iteration(*replay);
  EXPECT_DOUBLE_EQ(*state.exploitability, compute_convergence_metric(*replay));
}

TEST(SolveLoop, ConvergesBelowTheThresholdOnceTheFigureIsTrue) {
  SolveConfig config = make_config(small_river());
  config.max_iterations = 5000;
  // A threshold of 1e9 is met by the first true figure, so the stop falls on a measured iteration,
  // a multiple of 50.
  config.convergence_threshold = 1e9;
  auto engine = new_solver_engine(config);
  SolveState state;
  run_solve_loop(*engine, state);
  EXPECT_TRUE(state.converged);
  EXPECT_EQ(state.iteration % 50, 0u);
  EXPECT_EQ(state.extended_quality, ExtendedQuality::HighPrecision);
}

// The same river written in big blinds (scale 1), in hundredths of a
// 0.25/0.50 game (50) and in hundredths of a 25/50 tournament level (5000):
// every amount and the big blind times the scale. The figure is per big blind,
// so it, the grade and the iteration a threshold stops at match the big-blind
// spot; counted in chips the figure would be the scale times larger.
TEST(SolveLoop, FigureGradeAndStopDoNotDependOnTheChipUnit) {
  // Every amount and the big blind grow together, so every scale describes the same game.
  const auto spot_at = [](uint64_t scale) {
    SpotSpec setup = small_river();
    setup.pot = 10 * scale;  // 10 big blinds: 300 iterations land in the Training grade
    setup.stack = 10 * scale;
    SolveConfig config = make_config(setup);
    config.spot.big_blind = scale;
    return config;
  };
  const auto solve = [](const SolveConfig& config, uint64_t iterations, double threshold,
                        bool icm = false) {
    SolveConfig run = config;
    run.max_iterations = iterations;
    run.convergence_threshold = threshold;
    auto engine = new_solver_engine(run);
    if (icm) {
      // Three seats; the out-of-position player is seat 1 with 500 chips and the in-position
      // player is seat 0 with 300.
      auto context = build_icm_terminal_context(IcmSolveContext{{300, 500, 900}, {0.6, 0.4}, 1, 0});
      EXPECT_TRUE(context.ok());
      set_icm_context(*engine, std::move(context).value());
    }
    SolveState state;
    return run_solve_loop(*engine, state);
  };
  SolveConfig in_chips = spot_at(1);
  // A big blind of 0 yields the figure in chips, the reference the scaled spots are compared
  // against.
  in_chips.spot.big_blind = 0;
  const SolveState reference = solve(in_chips, 300, 0.0);
  ASSERT_TRUE(reference.is_true_exploitability);
  ASSERT_NE(reference.extended_quality, ExtendedQuality::Rough);
  const SolveState reference_stop = solve(in_chips, 1000, 100.0);
  ASSERT_TRUE(reference_stop.converged);
  // The threshold stop must come after the first measurement, so more than one figure is compared
  // with the threshold before it stops.
  ASSERT_GT(reference_stop.iteration, kMetricEvery);

  for (const uint64_t scale : {1, 50, 5000}) {
    const SolveConfig config = spot_at(scale);
    for (const auto& [id, node] : config.tree.nodes) {
      // Node by node, each pot is the scale times the chip pot.
      ASSERT_EQ(node.pot, scale * in_chips.tree.nodes.at(id).pot) << id;  // the same game
    }
    const SolveState fixed = solve(config, 300, 0.0);
    // A big blind of 1 keeps the chip figure to the bit.
    if (scale == 1) {
      EXPECT_EQ(fixed.exploitability, reference.exploitability);
    }
    // Scales other than 1 need only agree within a relative 1e-4.
    EXPECT_NEAR(*fixed.exploitability, *reference.exploitability, 1e-4 * *reference.exploitability)
        << scale;
    EXPECT_EQ(fixed.extended_quality, reference.extended_quality) << scale;
    const SolveState stopped = solve(config, 1000, 100.0);
    EXPECT_TRUE(stopped.converged) << scale;
    // The threshold stop lands on the same iteration in every unit.
    EXPECT_EQ(stopped.iteration, reference_stop.iteration) << scale;
  }

  // ICM utilities are not chips: their figure ignores the big blind.
  SolveConfig icm_spot = in_chips;
  // With ICM on, a big blind of 50 and a big blind of 0 must give the same figure under the ICM
  // label.
  icm_spot.spot.big_blind = 50;
  const SolveState icm = solve(icm_spot, 300, 0.0, /*icm=*/true);
  EXPECT_EQ(icm.exploitability_label, kIcmExploitabilityLabel);
  EXPECT_EQ(icm.exploitability, solve(in_chips, 300, 0.0, /*icm=*/true).exploitability);
}

// Each field set moves the mode on: solve_turn gives full enumeration, a card cap gives
// truncation, and a seed added to the cap gives seeded sampling.
TEST(SolveLoop, RunoutSamplingModeFollowsTheConfiguration) {
  SolveConfig config;
  EXPECT_EQ(runout_sampling_mode_for(config), RunoutSamplingMode::NotApplicable);
  config.solve_turn = true;
  EXPECT_EQ(runout_sampling_mode_for(config), RunoutSamplingMode::FullEnumeration);
  config.max_runout_cards = 10;
  EXPECT_EQ(runout_sampling_mode_for(config), RunoutSamplingMode::UnsafeTruncation);
  config.runout_sampling_seed = 3;
  EXPECT_EQ(runout_sampling_mode_for(config), RunoutSamplingMode::SeededSampling);
}

TEST(SolveLoop, ProxyOfASpotWithoutPotIsZero) {
  SpotSpec setup = small_river();
  setup.pot = 0;
  // Weights this small keep the average-strategy mass below 10: the proxy answers.
  for (auto* range : {&setup.oop, &setup.ip}) {
    for (auto& [key, weight] : range->combos) weight = 0.01;
  }
  auto engine = new_solver_engine(make_config(setup));
  initialize_solver(*engine);
  run_cfr_iteration(*engine);
  EXPECT_EQ(compute_convergence_metric(*engine), 0.0);
}

TEST(SolverEntry, RefusesInTheFixedOrder) {
  SolveConfig river_without_turn = make_config(small_river());
  // solve_river without solve_turn is paired with an empty tree; the error names solve_river, so
  // that flag check runs before the empty-tree check.
  river_without_turn.solve_river = true;
  river_without_turn.tree.nodes.clear();
  SolveConfig empty_tree = make_config(small_river());
  empty_tree.tree.nodes.clear();
  SolveConfig no_combos = make_config(small_river());
  // Zero weight on every IP combo leaves IP with no active combo.
  for (auto& [key, weight] : no_combos.ranges[1].combos) weight = 0.0;
  SolveConfig chance_without_cards = make_config(small_river());
  // root.0.0 becomes a non-terminal node with no children, which the entry reports as a chance
  // node without runout actions.
  chance_without_cards.tree.nodes.at("root.0.0").is_terminal = false;
  chance_without_cards.tree.nodes.at("root.0.0").terminal_kind.reset();
  chance_without_cards.tree.nodes.at("root.0.0").board = chance_without_cards.spot.board;
  SolveConfig dangling = make_config(small_river());
  // Erasing root.0.0 leaves root.0 naming a child that no longer exists.
  dangling.tree.nodes.erase("root.0.0");
  struct Case {
    SolveConfig config;
    std::string message;
  };
  const Case cases[] = {
      {river_without_turn,
       "solve_river=true requires solve_turn=true (river runouts are layered on top of turn "
       "runouts)."},
      {chance_without_cards, "Chance node root.0.0 has no runout actions — tree is malformed."},
      {empty_tree, "Game tree is empty — no nodes to solve"},
      {no_combos, "One or both ranges have no active combos"},
      {dangling, "Invalid tree: node `root.0` has a child `root.0.0` that is missing"},
  };
  for (const Case& c : cases) {
    SolveState state;
    state.solve_id = "s1";
    auto cancel = std::make_shared<std::atomic<bool>>(false);
    // Both the returned state and the caller's state carry the exact message, solve_id survives,
    // and no strategy or EV is produced.
    const SolveOutput output = solve_with_external_cancel(c.config, state, cancel);
    EXPECT_EQ(output.state.error, c.message);
    EXPECT_EQ(state.error, c.message);
    EXPECT_EQ(output.state.solve_id, "s1");
    EXPECT_TRUE(output.strategy.data.empty());
    EXPECT_TRUE(output.ev.data.empty());
  }
}

TEST(SolverEntry, CancelledBeforeTheFirstIterationShowsTheUniformStrategy) {
  SolveConfig config = make_config(small_river());
  auto cancel = std::make_shared<std::atomic<bool>>(true);
  SolveState state;
  const SolveOutput output = solve_with_external_cancel(config, state, cancel);
  EXPECT_TRUE(output.state.cancelled);
  EXPECT_EQ(output.state.iteration, 0u);
  EXPECT_TRUE(output.ev.data.empty());
  // With no iteration run there is no EV, and each row is uniform. A share of 0.5 at index 1 means
  // two actions at the root. The key joins node and combo with a colon, the diamond written first.
  ASSERT_EQ(output.strategy.data.size(), 4u * 4u);  // 4 combos at each of 4 decision nodes
  EXPECT_DOUBLE_EQ(output.strategy.data.at("root:AdAh").at(1), 0.5);
}

TEST(SolverEntry, FinishedSolveFillsStateStrategyAndEv) {
  SolveConfig config = make_config(small_river());
  config.max_iterations = 200;
  SolveState state;
  const SolveOutput output =
      solve_with_external_cancel(config, state, std::make_shared<std::atomic<bool>>(false));
  EXPECT_EQ(output.state.iteration, 200u);
  EXPECT_FALSE(output.state.error.has_value());
  EXPECT_NE(output.state.extended_quality, ExtendedQuality::Unverified);
  for (const auto& [key, row] : output.strategy.data) {
    double total = 0.0;
    for (const auto& [action, p] : row) total += p;
    EXPECT_NEAR(total, 1.0, 1e-5) << key;
  }
  // Fold terminal root.1.0 (IP folds to the 50 bet): OOP wins IP's half of the pot.
  for (const auto& [combo, value] : output.ev.data.at("root.1.0")) {
    // The EV key may list the two cards in either order, so both orders are looked up in the OOP
    // range.
    const bool oop_combo = config.ranges[0].combos.count(combo) > 0 ||
                           config.ranges[0].combos.count(combo.substr(2) + combo.substr(0, 2));
    EXPECT_DOUBLE_EQ(value, oop_combo ? 50.0 : -50.0) << combo;
  }
}

TEST(RunoutTruncation, ComparesTheShallowestFanOutWithTheLegalCards) {
  SpotSpec setup;
  setup.board = {"Ks", "Th", "7d"};
  setup.rule = {{}, false, 0, {}};
  setup.oop = testing::range_of({"AhAd"});
  setup.ip = testing::range_of({"QhQd"});
  // Without solve_turn there are no runouts, and the check returns its default.
  EXPECT_EQ(detect_runout_truncation(make_config(setup)), RunoutCheck{});
  setup.runouts.solve_turn = true;
  const RunoutCheck full = detect_runout_truncation(make_config(setup));
  // 49 is 52 cards minus the three board cards; the combos held in the ranges are not taken out.
  EXPECT_EQ(full, (RunoutCheck{49, 49, LibraryRunoutMode::FullEnumeration, std::nullopt}));
  setup.runouts.max_runout_cards = 10;
  // A cap of 10 uses 10 of the 49 cards, marks the mode ApproximateSampled and sets the warning.
  const RunoutCheck cut = detect_runout_truncation(make_config(setup));
  EXPECT_EQ(cut.runouts_total, 49u);
  EXPECT_EQ(cut.runouts_used, 10u);
  EXPECT_EQ(cut.runout_mode, LibraryRunoutMode::ApproximateSampled);
  EXPECT_EQ(cut.warning,
            "Multi-street solve used a truncated runout fan-out (10 of 49 legal cards). Results "
            "are an unbiased subset average, NOT a full equilibrium of the real game. Use "
            "max_runout_cards = None for results you can act on.");
}

TEST(EquityRealization, ExactOnTheRiver) {
  SpotSpec setup = small_river();
  setup.oop = testing::range_of({"AhAd"});
  setup.ip = testing::range_of({"8h8d"});
  auto engine = new_solver_engine(make_config(setup));
  initialize_solver(*engine);
  for (int i = 0; i < 20; ++i) run_cfr_iteration(*engine);
  const auto result = sample_equity_realization(*engine);
  ASSERT_TRUE(result.has_value());
  // On this full board AA beats 88, so OOP's equity is exactly 1 and IP's equity and realization
  // are 0.
  EXPECT_EQ(result->oop.equity, 1.0);
  EXPECT_EQ(result->ip.equity, 0.0);
  EXPECT_EQ(result->ip.realization, 0.0);
  EXPECT_FALSE(result->equity_sampled);
  EXPECT_EQ(result->equity_samples, 0u);
  EXPECT_EQ(result->root_pot, 100.0);
}

TEST(EquityRealization, SampledOnTheFlopRepeatsAndLeavesBoardCardsOut) {
  SpotSpec setup;
  setup.board = {"Ks", "Th", "7d"};
  setup.rule = {{}, false, 0, {}};
  setup.oop = testing::range_of({"AhAd", "KdKc"});
  // Every IP combo holds a board card but one: only QhQd can be dealt.
  setup.ip = testing::range_of({"KsQd", "ThJh", "QhQd"});
  auto a = new_solver_engine(make_config(setup));
  auto b = new_solver_engine(make_config(setup));
  initialize_solver(*a);
  initialize_solver(*b);
  const auto first = sample_equity_realization(*a);
  const auto second = sample_equity_realization(*b);
  ASSERT_TRUE(first && second);
  // Two engines built alike produce the same sample, so the result repeats.
  EXPECT_EQ(*first, *second);
  EXPECT_TRUE(first->equity_sampled);
  EXPECT_EQ(first->equity_samples, kEquitySamples);
  EXPECT_GT(first->oop.equity, 0.85);  // AA and a set against queens only

  setup.ip = testing::range_of({"AhAs", "AdAc"});
  setup.oop = testing::range_of({"AhAd"});
  auto blocked = new_solver_engine(make_config(setup));
  initialize_solver(*blocked);
  const auto none = sample_equity_realization(*blocked);
  ASSERT_TRUE(none.has_value());
  // Both IP combos share a card with AhAd, so no deal is possible: zero samples and zero equity.
  EXPECT_EQ(none->equity_samples, 0u);
  EXPECT_EQ(none->oop.equity, 0.0);
}

TEST(LiveCards, AreTheClearBitsOfTheRangeAscending) {
  // Bits 0, 1 and 3 are set, so the clear ones in [0, 6) are 2, 4 and 5, in ascending order.
  EXPECT_EQ(collect_live_card_indices(0b1011, 0, 6), (std::vector<int>{2, 4, 5}));
  // The upper bound is excluded, giving 50 and 51 only; a fully set mask gives none.
  EXPECT_EQ(collect_live_card_indices(0, 50, 52), (std::vector<int>{50, 51}));
  EXPECT_EQ(collect_live_card_indices(~uint64_t{0}, 0, 52).size(), 0u);
}

}  // namespace
}  // namespace veltraxin::solver::engine

namespace veltraxin::solver::engine {
namespace {

// Reopening this file's anonymous namespace keeps small_river visible here.
TEST(SolverEntry, ABrokenInvariantEndsTheSolveWithAnErrorNotACrash) {
  SolveConfig config = testing::make_config(small_river());
  config.spot.board.cards[0] = domain::Card{0, 9};  // no such card
  SolveState state;
  const SolveOutput output =
      solve_with_external_cancel(config, state, std::make_shared<std::atomic<bool>>(false));
  ASSERT_TRUE(output.state.error.has_value());
  // rfind at position 0 returns 0 only when the message starts with the prefix.
  EXPECT_EQ(output.state.error->rfind("Solve failed: ", 0), 0u);
  EXPECT_TRUE(output.strategy.data.empty());
}

TEST(IcmSolve, TerminalsPayTheIcmUtilitiesOfTheirChipStakes) {
  SolveConfig config = testing::make_config(small_river());
  auto engine = new_solver_engine(config);
  auto context = build_icm_terminal_context(IcmSolveContext{{300, 500, 900}, {0.6, 0.4}, 1, 0});
  ASSERT_TRUE(context.ok());
  // The raw pointer is taken before the context moves into the engine, so expected utilities can
  // still be computed from it.
  IcmTerminalContext* raw = context->get();
  set_icm_context(*engine, std::move(context).value());
  initialize_solver(*engine);
  for (const TerminalInfo& info : engine->flat.terminals) {
    // Terminals with no kind are skipped; every other terminal's OOP win and IP lose must equal
    // the utilities of its chip_stake exactly.
    if (info.kind == kNoTerminalKind) continue;
    const IcmUtilities u = icm_terminal_utility_locked(*raw, info.chip_stake);
    EXPECT_EQ(info.win[kOop], u.oop_win) << info.id;
    EXPECT_EQ(info.lose[kIp], u.ip_lose) << info.id;
  }
  for (int i = 0; i < 60; ++i) run_cfr_iteration(*engine);
  // After 60 iterations on ICM utilities, compute_exploitability still returns a value.
  EXPECT_TRUE(compute_exploitability(*engine).has_value());
}

}  // namespace
}  // namespace veltraxin::solver::engine
