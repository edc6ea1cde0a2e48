/*
 * Picks the ICM method by player count: exact up to kMaxExactPlayers, and Monte Carlo with
 * kMonteCarloSamples beyond that. It wraps the method as a vector, as a result record and as one
 * player's equity, and every form reaches the engine through icm_equities_into.
 */
#include "icm/icm_equities.h"

#include <array>
#include <string>

#include "icm/exact_icm.h"
#include "icm/monte_carlo_icm.h"

namespace veltraxin::icm {

IcmMethod icm_method_for(std::size_t players) {
  return players > kMaxExactPlayers ? IcmMethod::monte_carlo : IcmMethod::malmuth_harville;
}

Status icm_equities_into(std::span<const std::uint64_t> stacks, std::span<const double> payouts,
                         std::span<double> equities) {
  if (icm_method_for(stacks.size()) == IcmMethod::monte_carlo) {
    return icm_equities_monte_carlo_into(stacks, payouts, kMonteCarloSamples, std::nullopt,
                                         equities);
  }
  return icm_equities_exact_into(stacks, payouts, equities);
}

Result<std::vector<double>> icm_equities(std::span<const std::uint64_t> stacks,
                                         std::span<const double> payouts) {
  std::vector<double> equities(stacks.size(), 0.0);
  VX_CHECK(icm_equities_into(stacks, payouts, equities));
  return equities;
}

Result<IcmEquitiesResult> compute_icm_equities(const IcmInput& input) {
  IcmEquitiesResult result;
  VX_TRY(result.dollar_equities, icm_equities(input.stacks, input.payouts));
  result.method = icm_method_for(input.stacks.size());
  // The iteration count is reported only for the sampled method.
  if (result.method == IcmMethod::monte_carlo) result.mc_iterations = kMonteCarloSamples;
  return result;
}

Result<double> hero_icm_equity(std::span<const std::uint64_t> stacks,
                               std::span<const double> payouts, std::size_t player) {
  // An index outside the stacks is an input error here, returned before any pricing.
  if (player >= stacks.size()) {
    return make_error("ICM player index " + std::to_string(player) + " is outside the " +
                      std::to_string(stacks.size()) + " stacks");
  }
  if (stacks.size() <= kMaxExactPlayers) {
    // Small tables price into a fixed array on the stack, trimmed to one slot per stack as
    // icm_equities_exact_into requires.
    std::array<double, kMaxExactPlayers> equities{};
    VX_CHECK(icm_equities_into(stacks, payouts, std::span(equities).first(stacks.size())));
    return equities[player];
  }
  VX_TRY(std::vector<double> equities, icm_equities(stacks, payouts));
  return equities[player];
}

Result<double> decision_icm_equity(std::span<const std::uint64_t> stacks,
                                   std::span<const double> payouts, std::size_t player) {
  // Decision code prices every outcome through this name, so it shares hero_icm_equity's method
  // choice and errors.
  return hero_icm_equity(stacks, payouts, player);
}

Result<AllInEquities> all_in_equities(const AllInStacks& outcomes, std::span<const double> payouts,
                                      std::size_t hero) {
  AllInEquities equities;
  // The first outcome the engine refuses returns its error, and the later outcomes are not priced.
  VX_TRY(equities.win, hero_icm_equity(outcomes.win, payouts, hero));
  VX_TRY(equities.lose, hero_icm_equity(outcomes.lose, payouts, hero));
  VX_TRY(equities.fold, hero_icm_equity(outcomes.fold, payouts, hero));
  return equities;
}

}  // namespace veltraxin::icm
