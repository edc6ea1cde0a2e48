#pragma once
// A villain's seven tendency statistics over every stored hand in which he is
// seated: VPIP, PFR, 3-bet, fold to 3-bet, flop continuation bet, fold to a
// flop continuation bet, and postflop aggression factor. Each rate is shrunk
// towards a population prior with 30 pseudo-observations,
//   rate = (occurrences + prior x 30) / (opportunities + 30),
// so a handful of hands gives a moderate figure instead of 0% or 100%. A
// rate without a single opportunity is absent, not the prior.

#include <cstdint>
#include <span>
#include <string_view>

#include "core/clock.h"
#include "hand_history/imported_hand.h"
#include "villains/villain_profile.h"

namespace veltraxin::villains {

// One pass over `hands`; the breakdown fields are left absent.
VillainStats compute_villain_stats(std::span<const hand_history::ImportedHand> hands,
                                   std::string_view alias, std::int64_t villain_id,
                                   Timestamp computed_at);

}  // namespace veltraxin::villains
