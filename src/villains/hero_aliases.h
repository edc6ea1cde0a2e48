#pragma once
// The names the user has played under, as the stored hands name the hero.

#include <span>
#include <vector>

#include "hand_history/imported_hand.h"
#include "villains/villain_profile.h"

namespace veltraxin::villains {

// One entry per distinct `hero_name` (exact text), most hands first; equal
// counts in ascending byte order of the name.
std::vector<HeroAlias> list_hero_alias_counts(std::span<const hand_history::ImportedHand> hands);

}  // namespace veltraxin::villains
