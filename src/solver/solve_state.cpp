#include "solver/solve_state.h"

namespace veltraxin::solver {

std::string_view solve_profile_name(SolveProfile profile) {
  switch (profile) {
    case SolveProfile::Exploratory:
      return "Exploratory";
    case SolveProfile::Study:
      return "Study";
    case SolveProfile::Deep:
      return "Deep";
    case SolveProfile::Experimental:
      return "Experimental";
  }
  return "Exploratory";
}

std::optional<SolveProfile> solve_profile_from_name(std::string_view name) {
  if (name == "Exploratory") return SolveProfile::Exploratory;
  if (name == "Study") return SolveProfile::Study;
  if (name == "Deep") return SolveProfile::Deep;
  if (name == "Experimental") return SolveProfile::Experimental;
  return std::nullopt;
}

std::string_view library_runout_mode_name(LibraryRunoutMode mode) {
  switch (mode) {
    case LibraryRunoutMode::NotApplicable:
      return "NotApplicable";
    case LibraryRunoutMode::FullEnumeration:
      return "FullEnumeration";
    case LibraryRunoutMode::ApproximateSampled:
      return "ApproximateSampled";
  }
  return "NotApplicable";
}

LibraryRunoutMode library_runout_mode_from_name(std::string_view name) {
  if (name == "FullEnumeration") return LibraryRunoutMode::FullEnumeration;
  if (name == "ApproximateSampled") return LibraryRunoutMode::ApproximateSampled;
  return LibraryRunoutMode::NotApplicable;
}

std::string_view runout_sampling_mode_name(RunoutSamplingMode mode) {
  switch (mode) {
    case RunoutSamplingMode::NotApplicable:
      return "NotApplicable";
    case RunoutSamplingMode::FullEnumeration:
      return "FullEnumeration";
    case RunoutSamplingMode::SeededSampling:
      return "SeededSampling";
    case RunoutSamplingMode::UnsafeTruncation:
      return "UnsafeTruncation";
  }
  return "NotApplicable";
}

RunoutSamplingMode runout_sampling_mode_from_name(std::string_view name) {
  if (name == "FullEnumeration") return RunoutSamplingMode::FullEnumeration;
  if (name == "SeededSampling") return RunoutSamplingMode::SeededSampling;
  if (name == "UnsafeTruncation") return RunoutSamplingMode::UnsafeTruncation;
  return RunoutSamplingMode::NotApplicable;
}

std::string_view extended_quality_name(ExtendedQuality quality) {
  switch (quality) {
    case ExtendedQuality::Unverified:
      return "Unverified";
    case ExtendedQuality::Rough:
      return "Rough";
    case ExtendedQuality::Training:
      return "Training";
    case ExtendedQuality::Study:
      return "Study";
    case ExtendedQuality::HighPrecision:
      return "High Precision";
    case ExtendedQuality::Experimental:
      return "Experimental";
  }
  return "Unverified";
}

ExtendedQuality extended_quality_from_name(std::string_view name) {
  if (name == "Rough") return ExtendedQuality::Rough;
  if (name == "Training") return ExtendedQuality::Training;
  if (name == "Study") return ExtendedQuality::Study;
  if (name == "Experimental") return ExtendedQuality::Experimental;
  if (name == "High Precision" || name == "HighPrecision") return ExtendedQuality::HighPrecision;
  return ExtendedQuality::Unverified;
}

ExtendedQuality grade_solve_state(const SolveState& state) {
  if (state.iteration == 0 || state.error.has_value()) return ExtendedQuality::Unverified;
  if (state.algorithm == CfrVariant::Experimental) return ExtendedQuality::Experimental;
  const bool sampled_runouts = state.runout_mode == LibraryRunoutMode::ApproximateSampled;
  if (state.converged && !state.pruning_was_active && !sampled_runouts) {
    return ExtendedQuality::HighPrecision;
  }
  if (state.is_true_exploitability && state.exploitability.has_value()) {
    const double m = *state.exploitability;
    if (m > 500.0) return ExtendedQuality::Rough;
    if (m > 50.0) return ExtendedQuality::Training;
    if (sampled_runouts || m > 2.0 || state.pruning_was_active) return ExtendedQuality::Study;
    return ExtendedQuality::HighPrecision;
  }
  return ExtendedQuality::Rough;
}

SolveState clone_solve_state(const SolveState& state) {
  return state;
}

RunoutSamplingMode runout_sampling_mode_for(const SolveConfig& config) {
  if (!config.solve_turn && !config.solve_river) return RunoutSamplingMode::NotApplicable;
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
