#include "villains/hero_aliases.h"

#include <algorithm>
#include <map>

namespace veltraxin::villains {

std::vector<HeroAlias> list_hero_alias_counts(std::span<const hand_history::ImportedHand> hands) {
  std::map<std::string, std::uint32_t, std::less<>> counts;
  for (const auto& hand : hands) ++counts[hand.hero_name];
  std::vector<HeroAlias> aliases;
  aliases.reserve(counts.size());
  for (const auto& [alias, count] : counts) aliases.push_back({alias, count});
  // The map already holds byte order, so a stable sort by count keeps it for ties.
  std::stable_sort(aliases.begin(), aliases.end(),
                   [](const HeroAlias& a, const HeroAlias& b) { return a.hand_count > b.hand_count; });
  return aliases;
}

}  // namespace veltraxin::villains
