/*
 * Maps profile names through the enum names declared beside SolveProfile, and hands out each
 * preset as a new SolverQualityProfile built in the switch.
 */
#include "domain/solve_quality.h"

namespace veltraxin::domain {

std::string_view solve_profile_name(SolveProfile profile) {
  return json::EnumKind<SolveProfile>::name_of(profile);
}

std::optional<SolveProfile> solve_profile_from_name(std::string_view name) {
  return json::EnumKind<SolveProfile>::exactly_named(name);
}

SolverQualityProfile solve_quality_presets(SolveProfile profile) {
  switch (profile) {
    case SolveProfile::Exploratory:
      // Values are positional in the struct's member order: here 200 iterations, threshold 50.0, 1
      // bet sizing, 2 raises, checkpoint every 50, metrics every 25.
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
    // Experimental keeps Exploratory's loose 50.0 threshold but has a 5000-iteration budget.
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
  // Reached only for a value outside the four enumerators, such as one cast from 4; it returns all
  // defaults: zero budgets, empty texts and no convergence expected.
  return {};
}

}  // namespace veltraxin::domain
