// Command wrappers of the study, snapshot and solve-library family.

#include "app/command_call.h"
#include "app/command_table.h"

namespace veltraxin::app {

void add_study_library_commands(CommandTable&) {}

}  // namespace veltraxin::app
