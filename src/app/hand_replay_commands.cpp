// Command wrappers of the family: imported-hand replay, spots, links and prize pools.
// Each decodes its arguments in the table's order, then fetches the database;
// a body's value or error text goes back unchanged, and an id that names
// nothing stored answers null.

#include "app/command_call.h"
#include "app/command_table.h"
#include "commands/hand_replay.h"
#include "hand_history/imported_hand.h"
#include "persistence/db.h"

#include <cstdint>
#include <optional>
#include <string>

namespace veltraxin::app {

namespace {

// Shorthand for the database lookup that all seven bodies share. Each body calls it only after
// decoding its arguments.
Result<std::reference_wrapper<persistence::Database>> database(const CommandCall& call) {
  return call.need(call.state().database, "Database");
}

// Writes a present value with write and answers JSON null for an empty optional. A lookup that
// found nothing therefore reaches the page as null, not as an error.
template <class T, class Write>
std::string write_optional(const std::optional<T>& value, Write write) {
  return value ? write(*value) : json_null();
}

// Registers the bodies that read one imported hand by id, plus the classification of all stored
// hands.
void add_hand_view_commands(CommandTable& table) {
  table.set_body("get_imported_hand", [](CommandCall& call) -> Result<std::string> {
    VX_TRY(auto id, call.arg<std::string>("id"));
    VX_TRY(auto db, database(call));
    VX_TRY(auto hand, commands::get_imported_hand(db, id));
    return write_optional(hand, hand_history::write_imported_hand_json);
  });
  table.set_body("get_imported_hand_replay", [](CommandCall& call) -> Result<std::string> {
    VX_TRY(auto id, call.arg<std::string>("id"));
    VX_TRY(auto db, database(call));
    VX_TRY(auto replay, commands::get_imported_hand_replay(db, id));
    return write_optional(replay, hand_history::write_hand_replay_json);
  });
  table.set_body("prepare_imported_hand_spot", [](CommandCall& call) -> Result<std::string> {
    VX_TRY(auto id, call.arg<std::string>("id"));
    // stepIndex selects a step of the hand and is passed on unchecked here.
    VX_TRY(auto step_index, call.arg<std::uint64_t>("stepIndex"));
    VX_TRY(auto db, database(call));
    VX_TRY(auto spot, commands::prepare_imported_hand_spot(db, id, step_index));
    return write_optional(spot, hand_history::write_prepared_hand_spot_json);
  });
  table.set_body("classify_analyzable_hands", [](CommandCall& call) -> Result<std::string> {
    VX_TRY(auto db, database(call));
    // Takes no arguments, and its result is always written whole rather than as null.
    VX_TRY(auto classified, commands::classify_analyzable_hands(db));
    return write_json(classified);
  });
}

void add_link_and_prize_commands(CommandTable& table) {
  table.set_body("link_imported_hand_solve", [](CommandCall& call) -> Result<std::string> {
    VX_TRY(auto hand_id, call.arg<std::string>("importedHandId"));
    VX_TRY(auto step_index, call.arg<std::uint64_t>("stepIndex"));
    VX_TRY(auto solve_id, call.arg<std::string>("solveId"));
    // libraryRecordId may be omitted, and the optional goes to the link call as it is.
    VX_TRY(auto library_record_id, call.optional_arg<std::string>("libraryRecordId"));
    VX_TRY(auto db, database(call));
    VX_TRY(auto link, commands::link_imported_hand_solve(db, hand_id, step_index, solve_id,
                                                         library_record_id));
    // Unlike the other bodies, this answer is encoded by the command layer itself.
    return commands::encode_hand_solve_link_answer(link);
  });
  table.set_body("list_imported_hand_solve_links", [](CommandCall& call) -> Result<std::string> {
    VX_TRY(auto hand_id, call.arg<std::string>("importedHandId"));
    VX_TRY(auto db, database(call));
    VX_TRY(auto links, commands::list_imported_hand_solve_links(db, hand_id));
    // Each link is written with the persistence writer, and the results are collected into a JSON
    // array.
    return json_array(links, persistence::write_hand_solve_link_json);
  });
  table.set_body("get_tournament_prize_pool", [](CommandCall& call) -> Result<std::string> {
    VX_TRY(auto lobby_id, call.arg<std::string>("lobbyId"));
    VX_TRY(auto db, database(call));
    VX_TRY(auto pool, commands::get_tournament_prize_pool(db, lobby_id));
    // write_json also writes other types here, so it cannot be passed by name. The lambda fixes
    // its argument type, and a lobby with no stored pool answers null.
    return write_optional(pool,
                          [](const persistence::TournamentPrizePool& p) { return write_json(p); });
  });
}

}  // namespace

// Wires the hand-view bodies first, then the link and prize-pool bodies.
void add_hand_replay_commands(CommandTable& table) {
  add_hand_view_commands(table);
  add_link_and_prize_commands(table);
}

}  // namespace veltraxin::app
