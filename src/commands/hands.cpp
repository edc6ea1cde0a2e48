#include "commands/hands.h"

#include "persistence/imported_hand_store.h"

namespace veltraxin::commands {

Result<std::vector<hand_history::ImportedHand>> list_imported_hands(persistence::Database& db) {
  return persistence::load_all_imported_hands(db);
}

}  // namespace veltraxin::commands
