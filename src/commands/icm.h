#pragma once
// Bodies of the ICM commands: equities, bubble factors, deals, and the call,
// jam, knockout and satellite decisions. Each answers its record or the error
// text the page shows; degenerate decisions are answers (a `skip` verdict),
// tables the ICM engine refuses are errors.

#include <cstdint>
#include <vector>

#include "core/result.h"
#include "icm/bubble_factor.h"
#include "icm/deal.h"
#include "icm/decision.h"
#include "icm/icm_equities.h"
#include "icm/pko.h"
#include "icm/satellite.h"

namespace veltraxin::commands {

Result<icm::IcmEquitiesResult> compute_icm_equities(const icm::IcmInput& input);

Result<std::vector<icm::BubbleFactorEntry>> compute_bubble_factors(
    const std::vector<std::uint64_t>& stacks, const std::vector<double>& payouts,
    std::uint32_t hero_index);

Result<icm::DealResult> compute_deal(const icm::DealInput& input);

Result<icm::DecisionResult> analyze_tournament_decision(const icm::DecisionInput& input);

Result<icm::PkoDecisionResult> analyze_pko_decision(const icm::PkoDecisionInput& input);

Result<icm::SatelliteDecisionResult> analyze_satellite_decision(const icm::SatelliteInput& input);

}  // namespace veltraxin::commands
