// Command wrappers of the family: spot explanations and publishing.

#include "app/command_table.h"

namespace veltraxin::app {

void add_cloud_commands(CommandTable& table) {
  (void)table;
}

}  // namespace veltraxin::app
