// Command wrappers of the family: opponent profiles, hero matrices and equity against ranges.

#include "app/command_table.h"

namespace veltraxin::app {

void add_villain_commands(CommandTable& table) {
  (void)table;
}

}  // namespace veltraxin::app
