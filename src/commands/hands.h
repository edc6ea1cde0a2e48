#pragma once
// Command bodies of the imported-hand family.

#include <vector>

#include "core/result.h"
#include "hand_history/imported_hand.h"
#include "persistence/db.h"

namespace veltraxin::commands {

// Every stored hand, the most recently played first (then the most recently
// stored). One row that does not read fails the listing with its message.
Result<std::vector<hand_history::ImportedHand>> list_imported_hands(persistence::Database& db);

}  // namespace veltraxin::commands
