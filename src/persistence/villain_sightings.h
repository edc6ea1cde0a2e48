#pragma once
// Recording the opponents of a newly stored hand: one sighting per opponent
// in the villain table, which opponent profiles start from. Called for new
// rows only, never for duplicates, so a hand counts once however often it is
// imported or captured.
//
// PokerStars anonymous tables show "Player" plus digits that change from hand
// to hand; counting each such name would fill the table with strangers met
// once, so such a hand is one sighting of one alias for the whole table.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "core/clock.h"
#include "core/result.h"
#include "hand_history/imported_hand.h"
#include "persistence/db.h"

namespace veltraxin::persistence {

struct VillainSightings {
  std::size_t written = 0;
  bool anonymous_table = false;
  bool operator==(const VillainSightings&) const = default;
};

// One opponent to record for a hand: under the hand's room tag, its alias.
struct VillainSighting {
  std::string alias;
  bool is_anonymous = false;
  bool operator==(const VillainSighting&) const = default;
};

// The sightings a newly stored hand records, in order: the table's anonymous
// alias alone, or every opponent of the hero once (the hero and a name seen
// before in the hand skipped).
std::vector<VillainSighting> villain_sightings_of(const hand_history::ImportedHand& hand);

// Writes one sighting, seen at `seen_at` (the import or capture time, not the
// time the hand was played), of every opponent of the hero: the hero and a
// name already written for this hand are skipped. The first store error ends
// it; sightings written before stay.
Result<VillainSightings> aggregate_villains_from_hand(Database& database,
                                                      const hand_history::ImportedHand& hand,
                                                      Timestamp seen_at);

// The anonymous-table alias of a PokerStars hand, "Anonymous_PSZoom_{table}"
// ("unknown" for a hand without a table name), when an opponent's name is
// "Player" followed by digits and nothing else; none otherwise.
std::optional<std::string> anonymous_table_alias(const hand_history::ImportedHand& hand);

}  // namespace veltraxin::persistence
