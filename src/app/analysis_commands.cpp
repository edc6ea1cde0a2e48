// Command wrappers of the family: hand analysis, range overrides and session totals.

#include "app/command_table.h"

namespace veltraxin::app {

void add_analysis_commands(CommandTable& table) {
  (void)table;
}

}  // namespace veltraxin::app
