#include "persistence/villain_sightings.h"

#include <fmt/format.h>

#include <set>
#include <string_view>

#include "persistence/imported_hand_store.h"
#include "persistence/stored_timestamp.h"
#include "persistence/villain_store.h"

namespace veltraxin::persistence {

namespace {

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

Result<VillainSightings> aggregate_villains_from_hand(Database& database,
                                                      const hand_history::ImportedHand& hand,
                                                      Timestamp seen_at) {
  const std::string seen = format_stored_timestamp(seen_at);
  const std::string_view site = room_column_text(hand.room);
  if (auto alias = anonymous_table_alias(hand)) {
    VX_TRY(auto id, upsert_villain_sighting(database, site, *alias, seen, /*is_anonymous=*/1));
    (void)id;
    return VillainSightings{1, /*anonymous_table=*/true};
  }
  VillainSightings written;
  std::set<std::string_view> recorded;
  for (const auto& player : hand.players) {
    if (player.name == hand.hero_name || !recorded.insert(player.name).second) continue;
    VX_TRY(auto id, upsert_villain_sighting(database, site, player.name, seen, /*is_anonymous=*/0));
    (void)id;
    ++written.written;
  }
  return written;
}

}  // namespace veltraxin::persistence
