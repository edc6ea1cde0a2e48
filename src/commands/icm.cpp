/*
 * Command entry points for the ICM calculations: each forwards its input unchanged to the function
 * of the same name in the icm namespace and answers that result, errors included.
 */
#include "commands/icm.h"

namespace veltraxin::commands {

Result<icm::IcmEquitiesResult> compute_icm_equities(const icm::IcmInput& input) {
  return icm::compute_icm_equities(input);
}

// The stacks, payouts and hero index are passed through here without any check of their own.
Result<std::vector<icm::BubbleFactorEntry>> compute_bubble_factors(
    const std::vector<std::uint64_t>& stacks, const std::vector<double>& payouts,
    std::uint32_t hero_index) {
  return icm::compute_bubble_factors(stacks, payouts, hero_index);
}

Result<icm::DealResult> compute_deal(const icm::DealInput& input) {
  return icm::compute_deal(input);
}

Result<icm::DecisionResult> analyze_tournament_decision(const icm::DecisionInput& input) {
  return icm::analyze_tournament_decision(input);
}

Result<icm::PkoDecisionResult> analyze_pko_decision(const icm::PkoDecisionInput& input) {
  return icm::analyze_pko_decision(input);
}

Result<icm::SatelliteDecisionResult> analyze_satellite_decision(const icm::SatelliteInput& input) {
  return icm::analyze_satellite_decision(input);
}

}  // namespace veltraxin::commands
