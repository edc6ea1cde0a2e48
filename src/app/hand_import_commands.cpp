// Command wrappers of the family: hand-history import and the hand listing.

#include "app/command_table.h"

namespace veltraxin::app {

void add_hand_import_commands(CommandTable& table) {
  (void)table;
}

}  // namespace veltraxin::app
