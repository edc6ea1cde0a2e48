// Command wrappers of the family: payout structures, tournament metrics and push/fold spots in hands.

#include "app/command_table.h"

namespace veltraxin::app {

void add_tournament_commands(CommandTable& table) {
  (void)table;
}

}  // namespace veltraxin::app
