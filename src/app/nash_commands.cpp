// Command wrappers of the family: preflop push/fold and reshove equilibria.
// Each reads its one argument and hands it to its body with the application
// handle, through which the first use of the equity matrix reports progress.

#include "app/command_call.h"
#include "app/command_table.h"
#include "commands/nash.h"

namespace veltraxin::app {

void add_nash_commands(CommandTable& table) {
  table.set_body("nash_top_fraction_range", [](CommandCall& call) -> Result<std::string> {
    VX_TRY(const double frac, call.arg<double>("frac"));
    const auto range =
        commands::nash_top_fraction_range(frac, call.app(), commands::process_equity_matrix());
    return write_json(range);
  });
  table.set_body("solve_push_fold", [](CommandCall& call) -> Result<std::string> {
    VX_TRY(const auto config, call.arg<nash::PushFoldConfig>("config"));
    VX_TRY(const auto result,
           commands::solve_push_fold(config, call.app(), commands::process_equity_matrix()));
    return write_json(result);
  });
  table.set_body("solve_reshove", [](CommandCall& call) -> Result<std::string> {
    VX_TRY(const auto config, call.arg<nash::ReshoveConfig>("config"));
    VX_TRY(const auto result,
           commands::solve_reshove(config, call.app(), commands::process_equity_matrix()));
    return write_json(result);
  });
}

}  // namespace veltraxin::app
