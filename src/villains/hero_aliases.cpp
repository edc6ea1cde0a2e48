#include "villains/hero_aliases.h"

#include <algorithm>

namespace veltraxin::villains {

std::vector<HeroAlias> list_hero_alias_counts(std::span<const hand_history::ImportedHand> hands) {
  HeroAliasTally tally;
  for (const auto& hand : hands) tally.add(hand);
  return tally.aliases();
}

std::vector<HeroAlias> HeroAliasTally::aliases() const {
  std::vector<HeroAlias> aliases;
  aliases.reserve(counts_.size());
  for (const auto& [alias, count] : counts_) aliases.push_back({alias, count});
  // The map already holds byte order, so a stable sort by count keeps it for ties.
  std::stable_sort(aliases.begin(), aliases.end(),
                   [](const HeroAlias& a, const HeroAlias& b) { return a.hand_count > b.hand_count; });
  return aliases;
}

}  // namespace veltraxin::villains
