#pragma once
// Board card texts as the hand histories print them ("Ah", "Td"), read into
// cards for a spot. Strict, unlike `parse_card_list`: a text that is no card
// fails the whole board rather than being skipped, since a board missing a
// card would be solved as another street.

#include <span>
#include <string>
#include <vector>

#include "core/result.h"
#include "domain/card.h"

namespace veltraxin::domain {

// The cards in order, or "Invalid board card '{}'" with the first bad text.
Result<std::vector<Card>> parse_tournament_board_cards(std::span<const std::string> texts);

}  // namespace veltraxin::domain
