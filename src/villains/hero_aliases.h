#pragma once
// The names the user has played under, as the stored hands name the hero.

#include <cstdint>
#include <functional>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "hand_history/imported_hand.h"
#include "villains/villain_profile.h"

namespace veltraxin::villains {

// One entry per distinct `hero_name` (exact text), most hands first; equal
// counts in ascending byte order of the name.
std::vector<HeroAlias> list_hero_alias_counts(std::span<const hand_history::ImportedHand> hands);

// The same counts gathered one hand at a time, as a scan of the store hands
// them over.
class HeroAliasTally {
 public:
  void add(const hand_history::ImportedHand& hand) { ++counts_[hand.hero_name]; }
  std::vector<HeroAlias> aliases() const;

 private:
  std::map<std::string, std::uint32_t, std::less<>> counts_;
};

}  // namespace veltraxin::villains
