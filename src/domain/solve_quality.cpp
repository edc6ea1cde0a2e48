#include "domain/solve_quality.h"

#include <array>

namespace veltraxin::domain {
namespace {

constexpr std::array<std::string_view, 4> kProfileNames = {"Exploratory", "Study", "Deep",
                                                           "Experimental"};

}  // namespace

std::string_view solve_profile_name(SolveProfile profile) {
  return kProfileNames.at(static_cast<std::size_t>(profile));
}

std::optional<SolveProfile> solve_profile_from_name(std::string_view name) {
  for (std::size_t i = 0; i < kProfileNames.size(); ++i) {
    if (kProfileNames[i] == name) return static_cast<SolveProfile>(i);
  }
  return std::nullopt;
}

SolverQualityProfile solve_quality_presets(SolveProfile profile) {
  switch (profile) {
    case SolveProfile::Exploratory:
      return {200,
              50.0,
              1,
              2,
              50,
              25,
              "Quick",
              "Quick initial review. Strategies are rough \u2014 use only for spotting major "
              "leaks, not for studying close spots.",
              /*expects_convergence=*/false};
    case SolveProfile::Study:
      return {2000,
              10.0,
              2,
              3,
              100,
              50,
              "Study",
              "Default study tool. Reaches a usable equilibrium on most flop spots; close spots "
              "may need Deep.",
              /*expects_convergence=*/true};
    case SolveProfile::Deep:
      return {10000,
              2.0,
              3,
              4,
              500,
              100,
              "Deep",
              "High-iteration solve for single-street spots. Slower but tighter exploitability. "
              "Multi-street use the Experimental profile.",
              /*expects_convergence=*/true};
    case SolveProfile::Experimental:
      return {5000,
              50.0,
              2,
              2,
              250,
              100,
              "Experimental (multi-street)",
              "Multi-street (turn/river). Tree is huge so iterations cover little ground; treat "
              "all results as approximate. Use FULL runout enumeration, not sampling.",
              /*expects_convergence=*/false};
  }
  return {};
}

}  // namespace veltraxin::domain
