// Command wrappers of the solve, tree, range and spot family. Each decodes its
// arguments in the table's order, fetches the state it needs after them, and
// hands the body's value or error text back unchanged.

#include "app/argument_kinds.h"
#include "app/command_call.h"
#include "app/command_table.h"
#include "commands/estimate.h"
#include "commands/range.h"
#include "commands/solve.h"
#include "commands/solve_session.h"
#include "commands/tree.h"
#include "domain/bet_size_rule.h"
#include "domain/game_tree.h"
#include "domain/range.h"
#include "domain/spot.h"
#include "solver/solve_config.h"
#include "solver/solve_state.h"

#include <cstdint>
#include <string>
#include <vector>

namespace veltraxin::app {

namespace {
using domain::PlayerRange;

// Range commands: the page edits its 13 x 13 matrix and single combos, and
// moves ranges in and out as JSON text.
void add_range_commands(CommandTable& table) {
  // Arguments are decoded in order, and the first one that fails ends the call with its error
  // before the body runs. The range is moved into the body, and whatever the body returns is what
  // gets written.
  table.set_body("update_combo_weight", [](CommandCall& call) -> Result<std::string> {
    VX_TRY(auto range, call.arg<PlayerRange>("range"));
    VX_TRY(auto combo_key, call.arg<std::string>("comboKey"));
    VX_TRY(auto weight, call.arg<double>("weight"));
    return write_json(commands::update_combo_weight(std::move(range), combo_key, weight));
  });
  // The board cards arrive as card text. The range and the cards go to the body together, and its
  // return value is written unchanged.
  table.set_body("remove_blocked_combos", [](CommandCall& call) -> Result<std::string> {
    VX_TRY(auto range, call.arg<PlayerRange>("range"));
    VX_TRY(auto board_cards, call.arg<std::vector<std::string>>("boardCards"));
    return write_json(commands::remove_blocked_combos(std::move(range), board_cards));
  });
  table.set_body("create_range", [](CommandCall& call) -> Result<std::string> {
    // The parentheses keep the comma in the template list from splitting the macro's arguments.
    // ClassWeightPairsKind chooses how "matrixWeights" is decoded into ClassWeights.
    VX_TRY(auto weights,
           (call.arg<commands::ClassWeights, domain::ClassWeightPairsKind>("matrixWeights")));
    VX_TRY(auto cards, call.arg<std::vector<std::string>>("availableCards"));
    return write_json(commands::create_range(weights, cards));
  });
  table.set_body("export_range_json", [](CommandCall& call) -> Result<std::string> {
    VX_TRY(auto range, call.arg<PlayerRange>("range"));
    // The page receives the range's text inside a JSON string.
    return write_json(commands::export_range_json(range));
  });
  // The body can fail, and that error passes through. It can also return an empty optional, which
  // answers JSON null instead of an error, so the page has to handle null.
  table.set_body("import_range_json", [](CommandCall& call) -> Result<std::string> {
    VX_TRY(auto text, call.arg<std::string>("json"));
    VX_TRY(auto range, commands::import_range_json(text));
    return range ? write_json(*range) : json_null();
  });
}
// Tree and spot commands: the page keeps its tree and sends it whole; the
// bodies edit and answer a copy.
void add_tree_commands(CommandTable& table) {
  // The spot is decoded before the rule list, so when both are malformed the error is the spot's.
  table.set_body("build_tree", [](CommandCall& call) -> Result<std::string> {
    VX_TRY(auto spot, call.arg<domain::SpotConfig>("spotConfig"));
    VX_TRY(auto rules, call.arg<std::vector<domain::BetSizeRule>>("betSizeRules"));
    return write_json(commands::build_tree(spot, rules));
  });
  // The tree and the child node are moved into the body, so no second copy of a large tree is
  // made. The answer is the tree the body returns.
  table.set_body("add_action", [](CommandCall& call) -> Result<std::string> {
    VX_TRY(auto tree, call.arg<domain::GameTree>("tree"));
    VX_TRY(auto parent_id, call.arg<std::string>("parentId"));
    VX_TRY(auto action, call.arg<domain::Action>("action"));
    VX_TRY(auto child, call.arg<domain::GameTreeNode>("childNode"));
    return write_json(commands::add_action(std::move(tree), parent_id, action, std::move(child)));
  });
  // The index goes to the body as an unsigned 64-bit value. Any check against the node's action
  // count is left to the body.
  table.set_body("remove_action", [](CommandCall& call) -> Result<std::string> {
    VX_TRY(auto tree, call.arg<domain::GameTree>("tree"));
    VX_TRY(auto parent_id, call.arg<std::string>("parentId"));
    VX_TRY(auto action_index, call.arg<std::uint64_t>("actionIdx"));
    return write_json(commands::remove_action(std::move(tree), parent_id, action_index));
  });
  table.set_body("export_tree_json", [](CommandCall& call) -> Result<std::string> {
    VX_TRY(auto tree, call.arg<domain::GameTree>("tree"));
    return write_json(commands::export_tree_json(tree));
  });
  table.set_body("validate_spot", [](CommandCall& call) -> Result<std::string> {
    VX_TRY(auto spot, call.arg<domain::SpotConfig>("config"));
    return write_json(commands::validate_spot(spot));
  });
  table.set_body("estimate_solve", [](CommandCall& call) -> Result<std::string> {
    VX_TRY(auto tree, call.arg<domain::GameTree>("tree"));
    // This uses the same parentheses and kind selection as create_range; RangePairKind decides how
    // the pair of ranges is read.
    VX_TRY(auto ranges, (call.arg<commands::RangePair, RangePairKind>("ranges")));
    VX_TRY(auto max_iterations, call.arg<std::uint64_t>("maxIterations"));
    return write_json(commands::estimate_solve(tree, ranges, max_iterations));
  });
  table.set_body("estimate_tree_complexity_cmd", [](CommandCall& call) -> Result<std::string> {
    // The spot is decoded (a malformed one is refused) but the estimate is
    // worked out from the rule and the ranges alone, turn and river off.
    VX_TRY(auto spot, call.arg<domain::SpotConfig>("spot"));
    VX_TRY(auto rule, call.arg<domain::BetSizeRule>("betRules"));
    VX_TRY(auto ranges, (call.arg<commands::RangePair, RangePairKind>("ranges")));
    (void)spot;
    return write_json(commands::estimate_tree_complexity(rule, ranges));
  });
}

// Solve commands: the one current solve lives in the session slot.
void add_solve_commands(CommandTable& table) {
  table.set_body("start_solve", [](CommandCall& call) -> Result<std::string> {
    VX_TRY(auto config, call.arg<solver::SolveConfig>("config"));
    // Each optional argument is still a Result, so an error from optional_arg ends the call before
    // the session is looked up.
    VX_TRY(auto study_id, call.optional_arg<std::string>("studyId"));
    VX_TRY(auto study_name, call.optional_arg<std::string>("studyName"));
    VX_TRY(auto icm_context, call.optional_arg<solver::IcmSolveContext>("icmContext"));
    // need turns the named state slot into a value or into an error that carries the given name,
    // so a call without that state fails before any solve is built.
    VX_TRY(auto session, call.need(call.state().solve_session, "SolveSessionState"));
    // Checking the database here means a missing one fails the call before start_solve runs, even
    // though start_solve is given the slot directly.
    VX_TRY(auto db, call.need(call.state().database, "Database"));
    (void)db;  // registered; start_solve takes its own share of it
    VX_TRY(auto started, commands::start_solve(std::move(config), std::move(study_id),
                                               std::move(study_name), std::move(icm_context),
                                               call.app(), session, call.state().database));
    return write_json(started);
  });
  table.set_body("pause_solve", [](CommandCall& call) -> Result<std::string> {
    VX_TRY(auto solve_id, call.arg<std::string>("solveId"));
    VX_TRY(auto session, call.need(call.state().solve_session, "SolveSessionState"));
    // Pause and resume return no value. VX_CHECK passes their error on, and success answers JSON
    // null.
    VX_CHECK(commands::pause_solve(session, solve_id));
    return json_null();
  });
  table.set_body("resume_solve", [](CommandCall& call) -> Result<std::string> {
    VX_TRY(auto solve_id, call.arg<std::string>("solveId"));
    VX_TRY(auto session, call.need(call.state().solve_session, "SolveSessionState"));
    VX_CHECK(commands::resume_solve(session, solve_id));
    return json_null();
  });
  table.set_body("get_solve_status", [](CommandCall& call) -> Result<std::string> {
    VX_TRY(auto solve_id, call.arg<std::string>("solveId"));
    VX_TRY(auto session, call.need(call.state().solve_session, "SolveSessionState"));
    // shell_runs.cpp reads the "error" and "warning" fields of this answer after a waited call to
    // decide the exit status.
    VX_TRY(auto state, commands::get_solve_status(session, solve_id));
    return write_json(state);
  });
  table.set_body("cancel_solve", [](CommandCall& call) -> Result<std::string> {
    VX_TRY(auto solve_id, call.arg<std::string>("solveId"));
    VX_TRY(auto session, call.need(call.state().solve_session, "SolveSessionState"));
    // Cancelling answers with the state the body returns, so the caller sees the solve's state
    // after the cancel.
    VX_TRY(auto state, commands::cancel_solve(session, solve_id));
    return write_json(state);
  });
}
}  // namespace

// The three groups are registered first, then compute_spr, all on the same table.
void add_solve_tree_commands(CommandTable& table) {
  add_range_commands(table);
  add_tree_commands(table);
  add_solve_commands(table);
  // Both values are decoded as unsigned 64-bit numbers, so the body only ever receives
  // non-negative inputs.
  table.set_body("compute_spr", [](CommandCall& call) -> Result<std::string> {
    VX_TRY(auto stack_effective, call.arg<std::uint64_t>("stackEffective"));
    VX_TRY(auto pot, call.arg<std::uint64_t>("pot"));
    return write_json(commands::compute_spr(stack_effective, pot));
  });
}

}  // namespace veltraxin::app
