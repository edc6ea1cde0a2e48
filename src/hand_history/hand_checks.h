#pragma once
// The checks every parsed hand passes before it is handed on or stored (it is
// complete, and holds one hand's lines only), and the table positions both
// parsers give the seated players.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "hand_history/imported_hand.h"

namespace veltraxin::hand_history {

// Every failing rule's message, in rule order; empty when the hand passes.
// The messages name fields in camelCase, as the page knows them.
std::vector<std::string> validate_imported_hand(const ImportedHand& hand);

// Labels clockwise from the button over the players with a seat number; empty
// when there is no button, fewer than two seated players, or nobody sits on
// the button's seat. Beyond ten players the ones left over get no label.
std::vector<ImportedPosition> assign_table_positions(const std::vector<ImportedPlayer>& players,
                                                     std::optional<std::uint8_t> button_seat);

}  // namespace veltraxin::hand_history
