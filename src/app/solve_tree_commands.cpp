// Command wrappers of the solve, tree, range and spot family. Each decodes its
// arguments in the table's order, fetches the state it needs after them, and
// hands the body's value or error text back unchanged.

#include "app/command_call.h"
#include "app/command_table.h"
#include "commands/range.h"
#include "commands/solve_session.h"
#include "commands/tree.h"
#include "domain/range.h"

#include <cstdint>
#include <string>
#include <vector>

namespace veltraxin::app {

namespace {
using domain::PlayerRange;

// Range commands: the page edits its 13 x 13 matrix and single combos, and
// moves ranges in and out as JSON text.
void add_range_commands(CommandTable& table) {
  table.set_body("update_combo_weight", [](CommandCall& call) -> Result<std::string> {
    VX_TRY(auto range, call.arg<PlayerRange>("range"));
    VX_TRY(auto combo_key, call.arg<std::string>("comboKey"));
    VX_TRY(auto weight, call.arg<double>("weight"));
    return write_json(commands::update_combo_weight(std::move(range), combo_key, weight));
  });
  table.set_body("remove_blocked_combos", [](CommandCall& call) -> Result<std::string> {
    VX_TRY(auto range, call.arg<PlayerRange>("range"));
    VX_TRY(auto board_cards, call.arg<std::vector<std::string>>("boardCards"));
    return write_json(commands::remove_blocked_combos(std::move(range), board_cards));
  });
  table.set_body("export_range_json", [](CommandCall& call) -> Result<std::string> {
    VX_TRY(auto range, call.arg<PlayerRange>("range"));
    // The page receives the range's text inside a JSON string; a range that
    // cannot be written gives the empty text.
    auto text = domain::write_player_range_json(range);
    return write_json(text ? *text : std::string());
  });
  table.set_body("import_range_json", [](CommandCall& call) -> Result<std::string> {
    VX_TRY(auto text, call.arg<std::string>("json"));
    auto range = domain::parse_player_range_json(text);
    return range ? write_json(*range) : json_null();
  });
}
}  // namespace

void add_solve_tree_commands(CommandTable& table) {
  add_range_commands(table);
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
