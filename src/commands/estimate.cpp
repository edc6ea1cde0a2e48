/*
 * Turns either a built tree or a bet-size rule, each with two ranges, into rough solve figures.
 * estimate_solve counts the tree's nodes and the ranges' weighted combos, then derives work, time
 * and memory per iteration from fixed factors. Its severity and message come from
 * solve_estimate_advice, which is given the unclamped minutes. estimate_tree_complexity instead
 * sizes a full tree of the rule's branching with saturating arithmetic, then maps its memory
 * figure to a level, a recommended profile, warnings and that profile's preset parameters. The
 * name functions index fixed tables by enumerator value.
 */
#include "commands/estimate.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <utility>

namespace veltraxin::commands {
namespace {

constexpr double kBytesPerMb = 1048576.0;
constexpr std::uint64_t kMaxU64 = std::numeric_limits<std::uint64_t>::max();

// Compares against max - b before adding, because an unsigned sum would wrap; once the result
// reaches 2^64 - 1 it stays there.
std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
  return a > kMaxU64 - b ? kMaxU64 : a + b;
}

std::uint64_t saturating_mul(std::uint64_t a, std::uint64_t b) {
  if (a != 0 && b > kMaxU64 / a) return kMaxU64;
  return a * b;
}

// b^0 + b^1 + ... + b^(terms - 1), stuck at the maximum once it overflows.
std::uint64_t saturating_power_sum(std::uint64_t base, unsigned terms) {
  // Example: base 4 with 5 terms gives 1 + 4 + 16 + 64 + 256 = 341. With 0 terms the sum is 0, and
  // with base 0 every term after the first is 0, so the sum is 1.
  std::uint64_t sum = 0;
  std::uint64_t term = 1;
  for (unsigned k = 0; k < terms; ++k) {
    sum = saturating_add(sum, term);
    term = saturating_mul(term, base);
  }
  return sum;
}

// Whole numbers in the advice texts: fmt rounds an exact half to even.
std::string whole(double value) {
  return fmt::format("{:.0f}", value);
}

}  // namespace

SolveEstimateAdvice solve_estimate_advice(std::uint64_t tree_nodes, double total_minutes,
                                          std::uint64_t max_iterations) {
  const std::uint64_t n = tree_nodes;
  // The bounds are inclusive: 10,000 nodes is still the small case, 50,000 is the second case and
  // 50,001 warns. Only the second case shows minutes, raised to at least 0.5 before rounding.
  if (n <= 10'000) {
    return {EstimateSeverity::Ok, fmt::format("Small tree ({} nodes). Should solve quickly.", n)};
  }
  if (n <= 50'000) {
    return {EstimateSeverity::Ok,
            fmt::format("Tree has {} nodes. Estimated solve time: {} minutes for {} iterations.", n,
                        whole(std::max(total_minutes, 0.5)), max_iterations)};
  }
  if (n <= 500'000) {
    return {EstimateSeverity::Warning,
            fmt::format("This tree has {} nodes. First iterations may take several minutes. For "
                        "a first solve, consider 'Minimal' preset.",
                        n)};
  }
  return {EstimateSeverity::Critical,
          fmt::format("This tree has {} nodes and may take hours per iteration. Consider using "
                      "'Minimal' preset or reducing sizings.",
                      n)};
}

std::string_view estimate_severity_name(EstimateSeverity severity) {
  static constexpr std::array<std::string_view, 3> kNames = {"ok", "warning", "critical"};
  // at() throws std::out_of_range for a value outside the three enumerators, so the table must
  // stay in enumerator order.
  return kNames.at(static_cast<std::size_t>(severity));
}

std::string_view complexity_level_name(ComplexityLevel level) {
  static constexpr std::array<std::string_view, 4> kNames = {"Low", "Medium", "High", "Extreme"};
  return kNames.at(static_cast<std::size_t>(level));
}

std::uint64_t count_range_combos(const domain::PlayerRange& range) {
  // Counts entries, not weight: a combo at 0.25 counts as one, and a zero or negative weight
  // counts as none.
  return static_cast<std::uint64_t>(
      std::count_if(range.combos.begin(), range.combos.end(),
                    [](const auto& entry) { return entry.second > 0.0; }));
}

SolveEstimate estimate_solve(const domain::GameTree& tree, const RangePair& ranges,
                             std::uint64_t max_iterations) {
  SolveEstimate estimate;
  std::uint64_t decision_actions = 0;
  for (const auto& [id, node] : tree.nodes) {
    if (node.is_terminal) ++estimate.tree_terminal_nodes;
    if (domain::is_decision_node(node)) {
      ++estimate.tree_decision_nodes;
      decision_actions += node.actions.size();
    }
  }
  estimate.tree_nodes = tree.nodes.size();
  estimate.tree_max_depth = tree.max_depth;
  const double decisions = static_cast<double>(estimate.tree_decision_nodes);
  // With no decision node the average is set to 0 rather than dividing by zero, which also drops
  // the memory figure to its 1 MB floor.
  estimate.avg_branching_factor =
      estimate.tree_decision_nodes == 0 ? 0.0 : static_cast<double>(decision_actions) / decisions;
  estimate.oop_combos = count_range_combos(ranges[domain::kOopRangeSlot]);
  estimate.ip_combos = count_range_combos(ranges[domain::kIpRangeSlot]);
  estimate.total_combo_pairs = estimate.oop_combos * estimate.ip_combos;

  // Work per iteration: every decision node touches both ranges once.
  const double work =
      (static_cast<double>(estimate.oop_combos) + static_cast<double>(estimate.ip_combos)) *
      decisions;
  // Example: 100 OOP and 200 IP combos over 50 decision nodes give work 15,000 and 3.0 ms per
  // iteration. 1,000 iterations make 0.05 minutes, which is stored as the 0.1 floor. With an
  // average of 3 actions, memory is 15,000 × 3 × 48 / 1,048,576 ≈ 2.06 MB.
  const double ms_per_iteration = 200.0 * work / 1'000'000.0;
  const double minutes = static_cast<double>(max_iterations) * ms_per_iteration / 60'000.0;
  estimate.estimated_memory_mb =
      std::max(work * estimate.avg_branching_factor * 48.0 / kBytesPerMb, 1.0);
  estimate.estimated_ms_per_iteration = std::max(ms_per_iteration, 1.0);
  estimate.estimated_total_minutes = std::max(minutes, 0.1);
  // The advice sees the unclamped minutes, so its figure can differ from estimated_total_minutes.
  SolveEstimateAdvice advice = solve_estimate_advice(estimate.tree_nodes, minutes, max_iterations);
  estimate.severity = advice.severity;
  estimate.warning = std::move(advice.message);
  return estimate;
}

TreeComplexityEstimate estimate_tree_complexity(const domain::BetSizeRule& rule,
                                                const RangePair& ranges) {
  TreeComplexityEstimate estimate;
  const std::uint64_t oop = count_range_combos(ranges[domain::kOopRangeSlot]);
  const std::uint64_t ip = count_range_combos(ranges[domain::kIpRangeSlot]);
  estimate.estimated_combos_oop = oop;
  estimate.estimated_combos_ip = ip;

  // A full tree of b branches per node, 2R + 2 levels deep.
  const std::uint64_t branching = static_cast<std::uint64_t>(rule.pot_fractions.size()) + 2;
  const unsigned terms = 2u * rule.max_raises + 3u;
  const std::uint64_t nodes = saturating_power_sum(branching, terms);
  const std::uint64_t terminals = nodes / 3;
  const std::uint64_t decisions = nodes - terminals;
  estimate.estimated_nodes = nodes;
  estimate.estimated_terminal_nodes = terminals;
  estimate.estimated_decision_nodes = decisions;

  // When both ranges are empty the count is 1, so the memory and time figures are not all zero.
  // Continuing the example with 500 and 300 combos: 4 × 500 × 24 × 228 × 1.3 / 1,048,576 ≈ 13.57
  // MB.
  const std::uint64_t combos = (oop == 0 && ip == 0) ? 1 : std::max(oop, ip);
  const double memory_mb = static_cast<double>(branching * combos * 24) *
                           static_cast<double>(decisions) * 1.3 / kBytesPerMb;
  estimate.estimated_memory_mb = memory_mb;

  // Each bound belongs to the higher level, so exactly 50 MB is Medium. The memory warnings below
  // need strictly more than 200 or 500 MB. The 13.57 MB example is Low with Deep.
  if (memory_mb < 50.0) {
    estimate.complexity_level = ComplexityLevel::Low;
    estimate.recommended_profile = domain::SolveProfile::Deep;
  } else if (memory_mb < 200.0) {
    estimate.complexity_level = ComplexityLevel::Medium;
    estimate.recommended_profile = domain::SolveProfile::Study;
  } else if (memory_mb < 500.0) {
    estimate.complexity_level = ComplexityLevel::High;
    estimate.recommended_profile = domain::SolveProfile::Exploratory;
  } else {
    estimate.complexity_level = ComplexityLevel::Extreme;
    estimate.recommended_profile = domain::SolveProfile::Exploratory;
  }

  if (memory_mb > 500.0) {
    estimate.warnings.push_back(fmt::format(
        "Tree is very large (~{} MB estimated). Consider reducing bet sizings or max raises.",
        whole(memory_mb)));
  } else if (memory_mb > 200.0) {
    estimate.warnings.push_back(
        fmt::format("Large tree (~{} MB estimated). Solve may be slow.", whole(memory_mb)));
  }
  if (oop > 1000 || ip > 1000) {
    estimate.warnings.push_back(
        "Large ranges increase solve time significantly. Consider narrowing the range.");
  }
  if (nodes > 1'000'000) {
    estimate.warnings.push_back(fmt::format(
        "Estimated {} nodes. Each iteration will be slow. Use Exploratory profile first.", nodes));
  }

  estimate.recommended_profile_params = domain::solve_quality_presets(estimate.recommended_profile);
  // Example: 500 combos × 228 decisions × 1e-6 = 0.114 s per iteration, giving 22.8, 228 and 1,140
  // seconds.
  const double seconds_per_iteration =
      static_cast<double>(combos) * static_cast<double>(decisions) * 1e-6;
  estimate.estimated_seconds_exploratory = seconds_per_iteration * 200;
  estimate.estimated_seconds_study = seconds_per_iteration * 2000;
  estimate.estimated_seconds_deep = seconds_per_iteration * 10000;
  return estimate;
}

}  // namespace veltraxin::commands
