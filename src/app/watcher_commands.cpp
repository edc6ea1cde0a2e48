// Command wrappers of the family: hand-history watcher, default folders and capture settings.

#include "app/command_table.h"

namespace veltraxin::app {

void add_watcher_commands(CommandTable& table) {
  (void)table;
}

}  // namespace veltraxin::app
