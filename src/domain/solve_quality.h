/*
 * Declares the four solve profiles, their text names and the preset record, and gives the enum and
 * the record the JSON forms through which the record layer reads and writes them.
 */
#pragma once
// The solve-quality presets the page offers: iteration budgets, convergence
// targets and the tree sizes each is meant for.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "json/record.h"

namespace veltraxin::domain {

// The names in EnumForm below are listed in the same order as these codes: Exploratory, Study,
// Deep, Experimental.
enum class SolveProfile : std::uint8_t { Exploratory = 0, Study = 1, Deep = 2, Experimental = 3 };

// "Exploratory", "Study", "Deep", "Experimental".
std::string_view solve_profile_name(SolveProfile profile);
std::optional<SolveProfile> solve_profile_from_name(std::string_view name);

// Every member has a default initializer, so an empty preset is all zeros, empty strings and
// false.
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

  // Equality compares all nine members, label and description included.
  bool operator==(const SolverQualityProfile&) const = default;
};

// A fresh copy of the preset of `profile`.
SolverQualityProfile solve_quality_presets(SolveProfile profile);

}  // namespace veltraxin::domain

namespace veltraxin::json {

template <>
struct EnumForm<domain::SolveProfile> {
  static constexpr std::array<std::string_view, 4> names{"Exploratory", "Study", "Deep",
                                                         "Experimental"};
};

template <>
struct RecordForm<domain::SolverQualityProfile> {
  using P = domain::SolverQualityProfile;
  static constexpr std::string_view name = "SolverQualityProfile";
  // Each key is the member's own name, and all nine use required rather than a default.
  static constexpr auto fields = std::make_tuple(
      required("max_iterations", &P::max_iterations),
      required("convergence_threshold_mbb", &P::convergence_threshold_mbb),
      required("max_bet_sizings", &P::max_bet_sizings), required("max_raises", &P::max_raises),
      required("checkpoint_every", &P::checkpoint_every),
      required("metrics_every", &P::metrics_every), required("label", &P::label),
      required("description", &P::description),
      required("expects_convergence", &P::expects_convergence));
};

}  // namespace veltraxin::json
