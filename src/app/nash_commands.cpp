// Command wrappers of the family: preflop push/fold and reshove equilibria.

#include "app/command_table.h"

namespace veltraxin::app {

void add_nash_commands(CommandTable& table) {
  (void)table;
}

}  // namespace veltraxin::app
