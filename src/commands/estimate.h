/*
 * Declares the records the two estimates fill, the enums that grade them and their text names, and
 * the JSON forms that serialize both records. SolveEstimate describes a tree already built, while
 * TreeComplexityEstimate describes the tree a rule would give. Both compare field by field through
 * the defaulted equality. The enum names here and the tables in estimate.cpp give the same strings
 * in enumerator order.
 */
#pragma once
// Rough figures the page shows before a solve: how heavy an already built
// tree is, and how large a tree a bet-size rule would give, with the preset
// to use. Heuristics with fixed constants; nothing here runs the solver.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "domain/bet_size_rule.h"
#include "domain/game_tree.h"
#include "domain/range.h"
#include "domain/solve_quality.h"
#include "json/record.h"

namespace veltraxin::commands {

// The underlying values 0..2 index the name tables, so the enumerators must keep this order.
enum class EstimateSeverity : std::uint8_t { Ok = 0, Warning = 1, Critical = 2 };
std::string_view estimate_severity_name(EstimateSeverity severity);  // "ok", "warning", "critical"

// Counts come from the tree's node map. estimate_solve floors memory at 1 MB, time per iteration
// at 1 ms and total time at 0.1 minutes.
struct SolveEstimate {
  std::uint64_t tree_nodes = 0;
  std::uint64_t tree_decision_nodes = 0;
  std::uint64_t tree_terminal_nodes = 0;
  std::uint8_t tree_max_depth = 0;
  double avg_branching_factor = 0.0;
  std::uint64_t oop_combos = 0;
  std::uint64_t ip_combos = 0;
  // This is oop_combos × ip_combos; it enters neither the time figure nor the memory figure.
  std::uint64_t total_combo_pairs = 0;
  double estimated_memory_mb = 0.0;
  double estimated_ms_per_iteration = 0.0;
  double estimated_total_minutes = 0.0;
  std::optional<std::string> warning;  // always set by estimate_solve
  EstimateSeverity severity = EstimateSeverity::Ok;

  bool operator==(const SolveEstimate&) const = default;
};

// Ordered by rising memory figure; the values 0..3 index the name tables.
enum class ComplexityLevel : std::uint8_t { Low = 0, Medium = 1, High = 2, Extreme = 3 };
std::string_view complexity_level_name(ComplexityLevel level);

// Figures for a full tree that a rule could give, not for a built one; the node counts saturate at
// the largest uint64 value.
struct TreeComplexityEstimate {
  std::uint64_t estimated_nodes = 0;
  std::uint64_t estimated_terminal_nodes = 0;
  std::uint64_t estimated_decision_nodes = 0;
  double estimated_memory_mb = 0.0;
  std::uint64_t estimated_combos_oop = 0;
  std::uint64_t estimated_combos_ip = 0;
  ComplexityLevel complexity_level = ComplexityLevel::Low;
  std::vector<std::string> warnings;
  domain::SolveProfile recommended_profile = domain::SolveProfile::Deep;
  // The preset parameters of recommended_profile, filled by solve_quality_presets.
  domain::SolverQualityProfile recommended_profile_params;
  // Seconds for 200, 2,000 and 10,000 iterations, all at one rate per iteration.
  double estimated_seconds_exploratory = 0.0;
  double estimated_seconds_study = 0.0;
  double estimated_seconds_deep = 0.0;

  bool operator==(const TreeComplexityEstimate&) const = default;
};

// The two ranges of a solve, out-of-position first.
using RangePair = std::array<domain::PlayerRange, 2>;

// Combos with a weight above 0.
std::uint64_t count_range_combos(const domain::PlayerRange& range);

struct SolveEstimateAdvice {
  EstimateSeverity severity;
  std::string message;
};
// The advice by tree size; `total_minutes` is the unclamped solve time.
SolveEstimateAdvice solve_estimate_advice(std::uint64_t tree_nodes, double total_minutes,
                                          std::uint64_t max_iterations);

// Body of `estimate_solve`.
SolveEstimate estimate_solve(const domain::GameTree& tree, const RangePair& ranges,
                             std::uint64_t max_iterations);

// Body of `estimate_tree_complexity_cmd` (the spot does not enter the figures).
TreeComplexityEstimate estimate_tree_complexity(const domain::BetSizeRule& rule,
                                                const RangePair& ranges);

}  // namespace veltraxin::commands

namespace veltraxin::json {

// Text forms used by the JSON layer, in enumerator order; they match the strings
// estimate_severity_name returns.
template <>
struct EnumForm<commands::EstimateSeverity> {
  static constexpr std::array<std::string_view, 3> names{"ok", "warning", "critical"};
};

template <>
struct EnumForm<commands::ComplexityLevel> {
  static constexpr std::array<std::string_view, 4> names{"Low", "Medium", "High", "Extreme"};
};

// Each field is listed with its JSON key; warning is the only optional entry.
template <>
struct RecordForm<commands::SolveEstimate> {
  using E = commands::SolveEstimate;
  static constexpr std::string_view name = "SolveEstimate";
  static constexpr auto fields =
      std::make_tuple(required("tree_nodes", &E::tree_nodes),
                      required("tree_decision_nodes", &E::tree_decision_nodes),
                      required("tree_terminal_nodes", &E::tree_terminal_nodes),
                      required("tree_max_depth", &E::tree_max_depth),
                      required("avg_branching_factor", &E::avg_branching_factor),
                      required("oop_combos", &E::oop_combos), required("ip_combos", &E::ip_combos),
                      required("total_combo_pairs", &E::total_combo_pairs),
                      required("estimated_memory_mb", &E::estimated_memory_mb),
                      required("estimated_ms_per_iteration", &E::estimated_ms_per_iteration),
                      required("estimated_total_minutes", &E::estimated_total_minutes),
                      optional("warning", &E::warning), required("severity", &E::severity));
};

// Every field is required and keyed by its member name.
template <>
struct RecordForm<commands::TreeComplexityEstimate> {
  using E = commands::TreeComplexityEstimate;
  static constexpr std::string_view name = "TreeComplexityEstimate";
  static constexpr auto fields = std::make_tuple(
      required("estimated_nodes", &E::estimated_nodes),
      required("estimated_terminal_nodes", &E::estimated_terminal_nodes),
      required("estimated_decision_nodes", &E::estimated_decision_nodes),
      required("estimated_memory_mb", &E::estimated_memory_mb),
      required("estimated_combos_oop", &E::estimated_combos_oop),
      required("estimated_combos_ip", &E::estimated_combos_ip),
      required("complexity_level", &E::complexity_level), required("warnings", &E::warnings),
      required("recommended_profile", &E::recommended_profile),
      required("recommended_profile_params", &E::recommended_profile_params),
      required("estimated_seconds_exploratory", &E::estimated_seconds_exploratory),
      required("estimated_seconds_study", &E::estimated_seconds_study),
      required("estimated_seconds_deep", &E::estimated_seconds_deep));
};

}  // namespace veltraxin::json
