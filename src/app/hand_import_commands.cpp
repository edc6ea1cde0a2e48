// Command wrappers of the family: hand-history import and the hand listing.

#include "app/command_call.h"
#include "app/command_table.h"
#include "commands/hands.h"
#include "hand_history/imported_hand.h"
#include "persistence/db.h"

#include <string>

namespace veltraxin::app {

void add_hand_import_commands(CommandTable& table) {
  table.set_body("list_imported_hands", [](CommandCall& call) -> Result<std::string> {
    VX_TRY(auto db, call.need(call.state().database, "Database"));
    VX_TRY(auto hands, commands::list_imported_hands(db));
    return json_array(hands, [](const hand_history::ImportedHand& hand) {
      return hand_history::write_imported_hand_json(hand);
    });
  });
}

}  // namespace veltraxin::app
