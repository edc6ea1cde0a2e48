// Command wrappers of the family: imported-hand replay, spots, links and prize pools.

#include "app/command_table.h"

namespace veltraxin::app {

void add_hand_replay_commands(CommandTable& table) {
  (void)table;
}

}  // namespace veltraxin::app
