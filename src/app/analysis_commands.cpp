// Command wrappers of the family: hand analysis, range overrides and session totals.
// Each decodes its arguments in the table's order, fetches the state objects
// after them, and hands the body's value or error text back unchanged.

#include "app/command_call.h"
#include "app/command_table.h"
#include "commands/analysis.h"

#include <cstdint>
#include <string>

namespace veltraxin::app {

namespace {

// Fails with "state not managed for command <name>: Database" when no database is registered.
Result<std::reference_wrapper<persistence::Database>> database_of(const CommandCall& call) {
  return call.need(call.state().database, "Database");
}

// Same check as `database_of`, for the analysis session object. `cancel_analysis` needs only this
// object, not the database.
Result<std::reference_wrapper<commands::AnalysisSessionState>> session_of(const CommandCall& call) {
  return call.need(call.state().analysis_session, "AnalysisSessionState");
}

// Registers four bodies for the range-override commands. `set_body` throws for a name missing from
// the command table's name list, so a typo here fails when the table is constructed.
void add_range_override_commands(CommandTable& table) {
  table.set_body("list_range_overrides_for_hand", [](CommandCall& call) -> Result<std::string> {
    // The list is empty when the hand has no overrides; whatever the body returns is written by
    // its default JSON kind.
    VX_TRY(auto hand_id, call.arg<std::string>("importedHandId"));
    VX_TRY(auto db, database_of(call));
    VX_TRY(auto overrides, commands::list_range_overrides_for_hand(db, hand_id));
    return write_json(overrides);
  });
  table.set_body("get_range_override", [](CommandCall& call) -> Result<std::string> {
    VX_TRY(auto hand_id, call.arg<std::string>("importedHandId"));
    // The extra parentheses keep the comma in the template arguments from splitting the macro
    // argument. The index is decoded by the `json::Usize` kind, not by the default kind of
    // `std::uint64_t`.
    VX_TRY(auto decision_index, (call.arg<std::uint64_t, json::Usize>("decisionIndex")));
    VX_TRY(auto db, database_of(call));
    VX_TRY(auto found, commands::get_range_override(db, hand_id, decision_index));
    return write_json(found);
  });
  table.set_body("set_range_override", [](CommandCall& call) -> Result<std::string> {
    VX_TRY(auto hand_id, call.arg<std::string>("importedHandId"));
    VX_TRY(auto decision_index, (call.arg<std::uint64_t, json::Usize>("decisionIndex")));
    // Absent and null both give an empty optional. A present value of the wrong kind rejects the
    // call.
    VX_TRY(auto villain_position, call.optional_arg<std::string>("villainPosition"));
    VX_TRY(auto range, call.arg<domain::PlayerRange>("range"));
    VX_TRY(auto db, database_of(call));
    // The hand id and villain position are moved in because nothing later in this body reads them.
    VX_CHECK(commands::set_range_override(db, std::move(hand_id), decision_index,
                                          std::move(villain_position), range));
    // A setter answers with the JSON text "null", not with the stored override.
    return json_null();
  });
  table.set_body("clear_range_override", [](CommandCall& call) -> Result<std::string> {
    VX_TRY(auto hand_id, call.arg<std::string>("importedHandId"));
    VX_TRY(auto decision_index, (call.arg<std::uint64_t, json::Usize>("decisionIndex")));
    VX_TRY(auto db, database_of(call));
    VX_CHECK(commands::clear_range_override(db, hand_id, decision_index));
    return json_null();
  });
}

void add_hand_analysis_commands(CommandTable& table) {
  table.set_body("analyze_hand", [](CommandCall& call) -> Result<std::string> {
    // The whole request is one argument object, decoded by the `AnalyzeHandRequest` kind.
    VX_TRY(auto request, call.arg<commands::AnalyzeHandRequest>("request"));
    VX_TRY(auto session, session_of(call));
    // Fetched only so that a call without a registered database is rejected before any analysis
    // starts.
    VX_TRY(auto db, database_of(call));
    (void)db;  // registered; the worker takes its own share of it
    VX_CHECK(commands::analyze_hand(request, call.app(), session, call.state().database));
    return json_null();
  });
  table.set_body("cancel_analysis", [](CommandCall& call) -> Result<std::string> {
    VX_TRY(auto hand_id, call.arg<std::string>("importedHandId"));
    VX_TRY(auto session, session_of(call));
    VX_CHECK(commands::cancel_analysis(session, hand_id));
    return json_null();
  });
  table.set_body("get_analysis_status", [](CommandCall& call) -> Result<std::string> {
    VX_TRY(auto hand_id, call.arg<std::string>("importedHandId"));
    VX_TRY(auto session, session_of(call));
    VX_TRY(auto db, database_of(call));
    VX_TRY(auto status, commands::get_analysis_status(session, db, hand_id));
    // Written by the analysis module's own status writer, not by `write_json`.
    return analysis::write_analysis_status_json(status);
  });
  table.set_body("get_analysis_result", [](CommandCall& call) -> Result<std::string> {
    VX_TRY(auto hand_id, call.arg<std::string>("importedHandId"));
    VX_TRY(auto session, session_of(call));
    VX_TRY(auto db, database_of(call));
    VX_TRY(auto result, commands::get_analysis_result(session, db, hand_id));
    return write_json(result);
  });
}

void add_session_commands(CommandTable& table) {
  table.set_body("session_aggregate", [](CommandCall& call) -> Result<std::string> {
    // The filters are decoded as one object; what it may contain is left to its kind.
    VX_TRY(auto filters, call.arg<analysis::SessionAggregateFilters>("filters"));
    VX_TRY(auto db, database_of(call));
    VX_TRY(auto aggregate, commands::session_aggregate(db, filters));
    return write_json(aggregate);
  });
  table.set_body("get_analysis_max_iterations", [](CommandCall& call) -> Result<std::string> {
    VX_TRY(auto db, database_of(call));
    VX_TRY(auto iterations, commands::get_analysis_max_iterations(db));
    return write_json(iterations);
  });
  table.set_body("set_analysis_max_iterations", [](CommandCall& call) -> Result<std::string> {
    // Read with the default kind of `std::uint64_t`, unlike the `decisionIndex` arguments, which
    // use `json::Usize`.
    VX_TRY(auto iterations, call.arg<std::uint64_t>("iterations"));
    VX_TRY(auto db, database_of(call));
    VX_TRY(auto stored, commands::set_analysis_max_iterations(db, iterations));
    // Answers with the value returned by `set_analysis_max_iterations`, not with the `iterations`
    // argument itself.
    return write_json(stored);
  });
}

}  // namespace

// The three helpers touch separate names, so the order in which they run does not matter.
void add_analysis_commands(CommandTable& table) {
  add_range_override_commands(table);
  add_hand_analysis_commands(table);
  add_session_commands(table);
}

}  // namespace veltraxin::app
