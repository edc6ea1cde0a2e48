/*
 * Tests the solve-size estimators. It checks the quality preset rows and the advice text and
 * severity chosen by node count. It checks the figures estimate_solve derives from a built tree
 * and two ranges. It checks estimate_tree_complexity's node counts, overflow saturation, levels,
 * recommended profiles and warnings. The helpers build ranges of n unit-weight combos plus
 * zero-weight ones, and bet rules of k half-pot sizes with all-in allowed.
 */
#include "commands/estimate.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "domain/tree_builder.h"

namespace veltraxin::commands {
namespace {

// A range of `n` entries with weight 1 and `zeros` more with weight 0.
domain::PlayerRange range_of(int n, int zeros = 0) {
  domain::PlayerRange range;
  // The prefixes "c" and "z" keep the live and zero-weight keys distinct, so neither loop
  // overwrites the other's entries.
  for (int i = 0; i < n; ++i) range.combos["c" + std::to_string(i)] = 1.0;
  for (int i = 0; i < zeros; ++i) range.combos["z" + std::to_string(i)] = 0.0;
  return range;
}

domain::BetSizeRule rule_with(std::size_t fractions, std::uint8_t max_raises) {
  // Every size is 0.5 of the pot, so only the count of sizes and max_raises vary between calls.
  return domain::BetSizeRule{std::vector<double>(fractions, 0.5), true, max_raises, std::nullopt};
}

TEST(SolveQualityPresets, rows_verbatim) {
  using domain::SolveProfile;
  const auto quick = domain::solve_quality_presets(SolveProfile::Exploratory);
  // Whole preset structs are compared, so any change to a count, a threshold, a label or a
  // description fails here.
  EXPECT_EQ(quick, (domain::SolverQualityProfile{
                       200, 50.0, 1, 2, 50, 25, "Quick",
                       "Quick initial review. Strategies are rough \xE2\x80\x94 use only for "
                       "spotting major leaks, not for studying close spots.",
                       false}));
  const auto study = domain::solve_quality_presets(SolveProfile::Study);
  EXPECT_EQ(study.label, "Study");
  EXPECT_EQ(study.max_iterations, 2000u);
  EXPECT_EQ(study.convergence_threshold_mbb, 10.0);
  EXPECT_EQ(study.description,
            "Default study tool. Reaches a usable equilibrium on most flop spots; close spots may "
            "need Deep.");
  EXPECT_TRUE(study.expects_convergence);
  const auto deep = domain::solve_quality_presets(SolveProfile::Deep);
  EXPECT_EQ(deep, (domain::SolverQualityProfile{
                      10000, 2.0, 3, 4, 500, 100, "Deep",
                      "High-iteration solve for single-street spots. Slower but tighter "
                      "exploitability. Multi-street use the Experimental profile.",
                      true}));
  const auto experimental = domain::solve_quality_presets(SolveProfile::Experimental);
  EXPECT_EQ(experimental, (domain::SolverQualityProfile{
                              5000, 50.0, 2, 2, 250, 100, "Experimental (multi-street)",
                              "Multi-street (turn/river). Tree is huge so iterations cover little "
                              "ground; treat all results as approximate. Use FULL runout "
                              "enumeration, not sampling.",
                              false}));
}

TEST(SolveEstimate, advice_by_tree_size) {
  struct Case {
    std::uint64_t nodes;
    double minutes;
    EstimateSeverity severity;
    std::string message;
  };
  // The cases sit on each side of the bounds 10000, 50000 and 500000 nodes. Minutes in the middle
  // band are rounded for the text, so 3.4 gives 3 and 7.6 gives 8.
  const std::vector<Case> cases = {
      {10'000, 3.0, EstimateSeverity::Ok, "Small tree (10000 nodes). Should solve quickly."},
      {10'001, 3.4, EstimateSeverity::Ok,
       "Tree has 10001 nodes. Estimated solve time: 3 minutes for 500 iterations."},
      // Below half a minute the text is formed from 0.5, which rounds to even.
      {12'000, 0.01, EstimateSeverity::Ok,
       "Tree has 12000 nodes. Estimated solve time: 0 minutes for 500 iterations."},
      {50'000, 7.6, EstimateSeverity::Ok,
       "Tree has 50000 nodes. Estimated solve time: 8 minutes for 500 iterations."},
      {50'001, 1.0, EstimateSeverity::Warning,
       "This tree has 50001 nodes. First iterations may take several minutes. For a first solve, "
       "consider 'Minimal' preset."},
      {500'000, 1.0, EstimateSeverity::Warning,
       "This tree has 500000 nodes. First iterations may take several minutes. For a first solve, "
       "consider 'Minimal' preset."},
      {500'001, 1.0, EstimateSeverity::Critical,
       "This tree has 500001 nodes and may take hours per iteration. Consider using 'Minimal' "
       "preset or reducing sizings."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.nodes);
    // The iteration count, 500, appears only in the middle band's message.
    const SolveEstimateAdvice advice = solve_estimate_advice(c.nodes, c.minutes, 500);
    EXPECT_EQ(advice.severity, c.severity);
    EXPECT_EQ(advice.message, c.message);
  }
}

TEST(SolveEstimate, tree_without_decisions_takes_the_floors) {
  domain::GameTree tree;
  tree.root_id = "root";
  tree.nodes["root"].id = "root";
  tree.nodes["root"].is_terminal = true;
  // 1000 iterations at the 1 ms floor come to about 0.017 minutes, so the 0.1-minute floor is what
  // is reported. Pairs are 10 × 20 = 200.
  const SolveEstimate estimate = estimate_solve(tree, {range_of(10), range_of(20)}, 1000);
  EXPECT_EQ(estimate.tree_nodes, 1u);
  EXPECT_EQ(estimate.tree_terminal_nodes, 1u);
  EXPECT_EQ(estimate.tree_decision_nodes, 0u);
  EXPECT_EQ(estimate.avg_branching_factor, 0.0);
  EXPECT_EQ(estimate.estimated_memory_mb, 1.0);
  EXPECT_EQ(estimate.estimated_ms_per_iteration, 1.0);
  EXPECT_EQ(estimate.estimated_total_minutes, 0.1);
  EXPECT_EQ(estimate.total_combo_pairs, 200u);
  EXPECT_EQ(estimate.severity, EstimateSeverity::Ok);
}

TEST(SolveEstimate, figures_follow_decision_nodes_and_live_combos) {
  // Pot 100, one half-pot size, no all-in, one raise: decisions are root,
  // root.0 (Check, Bet), root.1 and root.0.1 (Fold, Call, Raise) and the
  // two nodes after a raise (Fold, Call): 2 + 2 + 3 + 3 + 2 + 2 = 14 actions.
  domain::SpotConfig spot;
  spot.pot_initial = 100;
  spot.stack_effective = 1000;
  const domain::GameTree tree =
      domain::build_game_tree(spot, domain::BetSizeRule{{0.5}, false, 1, std::nullopt});
  const SolveEstimate estimate =
      estimate_solve(tree, {range_of(1000, /*zeros=*/5), range_of(500)}, 20'000);
  // The five zero-weight combos are not counted: 1000 of the 1005 entries are live.
  EXPECT_EQ(estimate.oop_combos, 1000u);
  EXPECT_EQ(estimate.ip_combos, 500u);
  // 1000 × 500 live combo pairs.
  EXPECT_EQ(estimate.total_combo_pairs, 500'000u);
  ASSERT_EQ(estimate.tree_decision_nodes, 6u);
  EXPECT_DOUBLE_EQ(estimate.avg_branching_factor, 14.0 / 6.0);
  // (1000 + 500) live combos over 6 decision nodes gives 9000 units, so 200 × 9000 / 1e6 = 1.8 ms
  // per iteration, and 20000 × 1.8 / 60000 = 0.6 minutes.
  const double work = 1500.0 * 6.0;
  EXPECT_DOUBLE_EQ(estimate.estimated_ms_per_iteration, 200.0 * work / 1e6);
  EXPECT_DOUBLE_EQ(estimate.estimated_total_minutes, 20'000 * (200.0 * work / 1e6) / 60'000);
  EXPECT_EQ(estimate.estimated_memory_mb, 1.0);  // 9000 * 2.33 * 48 bytes is under a megabyte
  EXPECT_EQ(estimate.tree_max_depth, tree.max_depth);
}

TEST(TreeComplexity, node_counts_and_saturation) {
  // With empty ranges, 87381 = 1 + 4 + … + 4^8, the same geometric form as the b = 10 count in the
  // next test. A third of that, 29127, are terminal nodes, and the remaining 58254 are decision
  // nodes.
  const TreeComplexityEstimate two_sizes =
      estimate_tree_complexity(rule_with(2, 3), {range_of(0), range_of(0)});
  EXPECT_EQ(two_sizes.estimated_nodes, 87'381u);
  EXPECT_EQ(two_sizes.estimated_terminal_nodes, 29'127u);
  EXPECT_EQ(two_sizes.estimated_decision_nodes, 58'254u);
  // Empty ranges count as one combo: 4 * 1 * 24 bytes per decision node.
  EXPECT_DOUBLE_EQ(two_sizes.estimated_memory_mb, 96.0 * 58'254 * 1.3 / 1048576.0);
  // Seconds are decision nodes × 1e-6 × the preset's iterations: 200 for Exploratory and 10000 for
  // Deep.
  EXPECT_DOUBLE_EQ(two_sizes.estimated_seconds_exploratory, 58'254 * 1e-6 * 200);
  EXPECT_DOUBLE_EQ(two_sizes.estimated_seconds_deep, 58'254 * 1e-6 * 10000);

  const TreeComplexityEstimate huge =
      estimate_tree_complexity(rule_with(100, 255), {range_of(1), range_of(1)});
  EXPECT_EQ(huge.estimated_nodes, UINT64_MAX);
  EXPECT_EQ(huge.estimated_terminal_nodes, UINT64_MAX / 3);
  EXPECT_EQ(huge.complexity_level, ComplexityLevel::Extreme);
  // The node-count warning is the last one, so back() is checked instead of the whole list.
  EXPECT_EQ(huge.warnings.back(),
            "Estimated 18446744073709551615 nodes. Each iteration will be slow. Use Exploratory "
            "profile first.");
}

TEST(TreeComplexity, levels_profiles_and_warnings_by_memory) {
  // 8 sizes and one raise: b = 10, E = 11111, 7408 decision nodes, so the
  // memory is 2.2042 MB per live combo of the larger range.
  struct Case {
    int combos;
    ComplexityLevel level;
    domain::SolveProfile profile;
    std::vector<std::string> warnings;
  };
  // At 2.2042 MB per combo, 10 combos come to about 22 MB (Low), 50 to 110 MB (Medium), 100 to 220
  // MB (High) and 1000 to 2204 MB (Extreme). 1001 combos give 2206 MB and cross the bound for the
  // extra range warning.
  const std::vector<Case> cases = {
      {10, ComplexityLevel::Low, domain::SolveProfile::Deep, {}},
      {50, ComplexityLevel::Medium, domain::SolveProfile::Study, {}},
      {100,
       ComplexityLevel::High,
       domain::SolveProfile::Exploratory,
       {"Large tree (~220 MB estimated). Solve may be slow."}},
      {1000,
       ComplexityLevel::Extreme,
       domain::SolveProfile::Exploratory,
       {"Tree is very large (~2204 MB estimated). Consider reducing bet sizings or max raises."}},
      {1001,
       ComplexityLevel::Extreme,
       domain::SolveProfile::Exploratory,
       {"Tree is very large (~2206 MB estimated). Consider reducing bet sizings or max raises.",
        "Large ranges increase solve time significantly. Consider narrowing the range."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.combos);
    const TreeComplexityEstimate estimate =
        estimate_tree_complexity(rule_with(8, 1), {range_of(c.combos), range_of(3)});
    EXPECT_EQ(estimate.estimated_nodes, 11'111u);
    EXPECT_EQ(estimate.complexity_level, c.level);
    EXPECT_EQ(estimate.recommended_profile, c.profile);
    // The recommended params must be exactly the preset row of the recommended profile.
    EXPECT_EQ(estimate.recommended_profile_params, domain::solve_quality_presets(c.profile));
    EXPECT_EQ(estimate.warnings, c.warnings);
    EXPECT_EQ(estimate.estimated_combos_oop, static_cast<std::uint64_t>(c.combos));
    EXPECT_EQ(estimate.estimated_combos_ip, 3u);
  }
}

}  // namespace
}  // namespace veltraxin::commands
