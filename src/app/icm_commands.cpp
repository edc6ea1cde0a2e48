// Command wrappers of the family: icm equities, bubble factors, deals and decisions.

#include "app/command_table.h"

namespace veltraxin::app {

void add_icm_commands(CommandTable& table) {
  (void)table;
}

}  // namespace veltraxin::app
