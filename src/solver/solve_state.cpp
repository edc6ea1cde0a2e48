/*
 * Grades a solve record's quality, derives how a configuration deals its runouts, and reads and
 * writes the record as JSON through its declared record form.
 */
#include "solver/solve_state.h"

namespace veltraxin::solver {

std::string_view extended_quality_name(ExtendedQuality quality) {
  return json::EnumKind<ExtendedQuality>::name_of(quality);
}

ExtendedQuality grade_solve_state(const SolveState& state) {
  if (state.iteration == 0 || state.error.has_value()) return ExtendedQuality::Unverified;
  if (state.algorithm == CfrVariant::Experimental) return ExtendedQuality::Experimental;
  const bool sampled_runouts = state.runout_mode == LibraryRunoutMode::ApproximateSampled;
  // Checked before any exploitability figure, so a clean converged run is High Precision even
  // without one.
  if (state.converged && !state.pruning_was_active && !sampled_runouts) {
    return ExtendedQuality::HighPrecision;
  }
  if (state.is_true_exploitability && state.exploitability.has_value()) {
    const double m = *state.exploitability;
    if (m > 500.0) return ExtendedQuality::Rough;
    if (m > 50.0) return ExtendedQuality::Training;
    // For example, 1.5 with pruning is Study, while 1.5 on a clean run falls through to High
    // Precision.
    if (sampled_runouts || m > 2.0 || state.pruning_was_active) return ExtendedQuality::Study;
    return ExtendedQuality::HighPrecision;
  }
  // A proxy figure, however small, lands here.
  return ExtendedQuality::Rough;
}

SolveState clone_solve_state(const SolveState& state) {
  return state;
}

RunoutSamplingMode runout_sampling_mode_for(const SolveConfig& config) {
  if (!config.solve_turn && !config.solve_river) return RunoutSamplingMode::NotApplicable;
  // Without a card cap every runout is dealt and any seed is ignored; a cap without a seed
  // truncates.
  if (!config.max_runout_cards.has_value()) return RunoutSamplingMode::FullEnumeration;
  return config.runout_sampling_seed.has_value() ? RunoutSamplingMode::SeededSampling
                                                 : RunoutSamplingMode::UnsafeTruncation;
}

}  // namespace veltraxin::solver

namespace veltraxin::solver {

std::string write_solve_state_json(const SolveState& state) {
  return json::to_text(state);
}

Result<SolveState> parse_solve_state_json(std::string_view text) {
  return json::from_text<SolveState>(text);
}

}  // namespace veltraxin::solver
