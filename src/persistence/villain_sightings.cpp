/*
 * Turns one imported hand into the opponents it records and writes them to the villain table.
 * villain_sightings_of picks either one table-wide alias, when anonymous_table_alias finds a
 * PokerStars opponent named "Player" plus digits, or each distinct non-hero name in seat-list
 * order. aggregate_villains_from_hand then upserts each of them under the hand's room tag, all
 * with the same timestamp text.
 */
#include "persistence/villain_sightings.h"

#include <fmt/format.h>

#include <set>
#include <string_view>

#include "persistence/imported_hand_store.h"
#include "persistence/stored_timestamp.h"
#include "persistence/villain_store.h"

namespace veltraxin::persistence {

namespace {

// True only for "Player" followed by at least one character, all of them ASCII digits: "Player42"
// passes, while "Player" and "Player4a" fail.
bool is_anonymous_name(std::string_view name) {
  constexpr std::string_view kPrefix = "Player";
  if (name.size() <= kPrefix.size() || name.substr(0, kPrefix.size()) != kPrefix) return false;
  for (char c : name.substr(kPrefix.size())) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

}  // namespace

std::optional<std::string> anonymous_table_alias(const hand_history::ImportedHand& hand) {
  if (hand.room != hand_history::PokerRoom::PokerStars) return std::nullopt;
  for (const auto& player : hand.players) {
    if (player.name != hand.hero_name && is_anonymous_name(player.name)) {
      return fmt::format("Anonymous_PSZoom_{}", hand.table_name.value_or("unknown"));
    }
  }
  return std::nullopt;
}

std::vector<VillainSighting> villain_sightings_of(const hand_history::ImportedHand& hand) {
  if (auto alias = anonymous_table_alias(hand)) {
    return {VillainSighting{std::move(*alias), /*is_anonymous=*/true}};
  }
  std::vector<VillainSighting> sightings;
  // Holds views of the names in hand.players, which outlive the set. A failed insert means the
  // name was already recorded, so a repeated name gives one sighting.
  std::set<std::string_view> recorded;
  for (const auto& player : hand.players) {
    if (player.name == hand.hero_name || !recorded.insert(player.name).second) continue;
    sightings.push_back(VillainSighting{player.name, /*is_anonymous=*/false});
  }
  return sightings;
}

Result<VillainSightings> aggregate_villains_from_hand(Database& database,
                                                      const hand_history::ImportedHand& hand,
                                                      Timestamp seen_at) {
  // Formatted once, so every sighting of this hand carries identical last_seen text.
  const std::string seen = format_stored_timestamp(seen_at);
  const std::string_view site = room_column_text(hand.room);
  VillainSightings written;
  for (const VillainSighting& sighting : villain_sightings_of(hand)) {
    VX_TRY(auto id, upsert_villain_sighting(database, site, sighting.alias, seen,
                                            sighting.is_anonymous ? 1 : 0));
    (void)id;
    ++written.written;
    // Can be true only when the single sighting is the table alias.
    written.anonymous_table = sighting.is_anonymous;
  }
  return written;
}

}  // namespace veltraxin::persistence
