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
