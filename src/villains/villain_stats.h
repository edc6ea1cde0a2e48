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

// How often a player had the chance to do something, and how often he did.
struct StatTally {
  std::uint32_t opportunities = 0;
  std::uint32_t occurrences = 0;

  void add(bool opportunity, bool occurred) {
    opportunities += opportunity ? 1 : 0;
    occurrences += opportunity && occurred ? 1 : 0;
  }
};

// What the pass counts, one hand at a time: compute_villain_stats is
// count_villain_hand over every hand, then villain_stats_from_counts, and a
// scan of the store makes the same calls as its hands come.
struct VillainStatCounts {
  std::uint32_t hands = 0;
  StatTally vpip;
  StatTally pfr;
  StatTally three_bet;
  StatTally fold_to_3bet;
  StatTally cbet_flop;
  StatTally fold_to_cbet;
  std::uint64_t aggressive = 0;
  std::uint64_t passive = 0;
};

// A hand he is not seated in counts nothing.
void count_villain_hand(VillainStatCounts& counts, const hand_history::ImportedHand& hand,
                        std::string_view alias);
VillainStats villain_stats_from_counts(const VillainStatCounts& counts, std::int64_t villain_id,
                                       Timestamp computed_at);

}  // namespace veltraxin::villains
