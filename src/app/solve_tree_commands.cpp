// Command wrappers of the solve, tree, range and spot family. Each decodes its
// arguments in the table's order, fetches the state it needs after them, and
// hands the body's value or error text back unchanged.

#include "app/command_call.h"
#include "app/command_table.h"
#include "commands/solve_session.h"
#include "commands/tree.h"

#include <cstdint>

namespace veltraxin::app {

void add_solve_tree_commands(CommandTable& table) {
  table.set_body("compute_spr", [](CommandCall& call) -> Result<std::string> {
    VX_TRY(auto stack_effective, call.arg<std::uint64_t>("stackEffective"));
    VX_TRY(auto pot, call.arg<std::uint64_t>("pot"));
    return write_json(commands::compute_spr(stack_effective, pot));
  });
  table.set_body("pause_solve", [](CommandCall& call) -> Result<std::string> {
    VX_TRY(auto solve_id, call.arg<std::string>("solveId"));
    VX_TRY(auto session, call.need(call.state().solve_session, "SolveSessionState"));
    VX_CHECK(commands::pause_solve(session, solve_id));
    return json_null();
  });
  table.set_body("resume_solve", [](CommandCall& call) -> Result<std::string> {
    VX_TRY(auto solve_id, call.arg<std::string>("solveId"));
    VX_TRY(auto session, call.need(call.state().solve_session, "SolveSessionState"));
    VX_CHECK(commands::resume_solve(session, solve_id));
    return json_null();
  });
}

}  // namespace veltraxin::app
