#pragma once
// The solve-quality presets the page offers: iteration budgets, convergence
// targets and the tree sizes each is meant for.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace veltraxin::domain {

enum class SolveProfile : std::uint8_t { Exploratory = 0, Study = 1, Deep = 2, Experimental = 3 };

// "Exploratory", "Study", "Deep", "Experimental".
std::string_view solve_profile_name(SolveProfile profile);
std::optional<SolveProfile> solve_profile_from_name(std::string_view name);

struct SolverQualityProfile {
  std::uint64_t max_iterations = 0;
  double convergence_threshold_mbb = 0.0;
  std::uint64_t max_bet_sizings = 0;
  std::uint64_t max_raises = 0;
  std::uint64_t checkpoint_every = 0;
  std::uint64_t metrics_every = 0;
  std::string label;
  std::string description;
  bool expects_convergence = false;

  bool operator==(const SolverQualityProfile&) const = default;
};

// A fresh copy of the preset of `profile`.
SolverQualityProfile solve_quality_presets(SolveProfile profile);

}  // namespace veltraxin::domain
