// Command wrappers of the study, snapshot and solve-library family.

#include "app/command_call.h"
#include "app/command_table.h"
#include "domain/fingerprint.h"

namespace veltraxin::app {

void add_study_library_commands(CommandTable& table) {
  table.set_body("compute_solve_config_hash", [](CommandCall& call) -> Result<std::string> {
    // Any JSON value is a configuration here, null included; only absence fails.
    VX_TRY(auto config, call.any_arg("config"));
    return write_json(domain::compute_solve_config_hash(config));
  });
}

}  // namespace veltraxin::app
