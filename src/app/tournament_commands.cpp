// Command wrappers of the family: payout structures, tournament metrics and
// the inferred state of a tournament.
// Each takes the shared object it needs first, then decodes its arguments in
// the table's order; the first failure is the one reported, and a body's
// value or error text goes back unchanged.

#include "app/command_call.h"
#include "app/command_table.h"
#include "commands/tournament.h"
#include "hand_history/imported_hand.h"
#include "icm/payout_library.h"
#include "persistence/db.h"
#include "tournament/mtt_metrics.h"
#include "tournament/mtt_metrics_input.h"
#include "tournament/save_user_structure_input.h"

#include <cstdint>
#include <optional>
#include <string>

namespace veltraxin::app {

namespace {

// Unlike the other families, these bodies take the database before decoding arguments, so a
// missing database is the error reported first.
Result<std::reference_wrapper<persistence::Database>> database(const CommandCall& call) {
  return call.need(call.state().database, "Database");
}

// An empty lookup becomes JSON null, which is how the page sees that no payout structure matched.
std::string write_optional_entry(const std::optional<icm::LibraryEntry>& entry) {
  return entry ? write_json(*entry) : json_null();
}

void add_payout_structure_commands(CommandTable& table) {
  table.set_body("lookup_payout_structure", [](CommandCall& call) -> Result<std::string> {
    VX_TRY(auto db, database(call));
    VX_TRY(auto site, call.arg<std::string>("site"));
    VX_TRY(auto format, call.arg<std::string>("format"));
    // buyinCents may be absent, in which case the lookup receives nullopt.
    VX_TRY(auto buyin_cents, call.optional_arg<std::int64_t>("buyinCents"));
    // The lookup is not wrapped in VX_TRY, so it cannot fail past this point. Finding nothing
    // simply gives null.
    return write_optional_entry(commands::lookup_payout_structure(db, site, format, buyin_cents));
  });
  // Searches only the built-in payout table, so it never asks for the database and works without
  // one.
  table.set_body("lookup_builtin_payout_structure", [](CommandCall& call) -> Result<std::string> {
    VX_TRY(auto site, call.arg<std::string>("site"));
    VX_TRY(auto format, call.arg<std::string>("format"));
    VX_TRY(auto buyin_cents, call.optional_arg<std::int64_t>("buyinCents"));
    return write_optional_entry(icm::lookup_builtin_payout_structure(site, format, buyin_cents));
  });
  table.set_body("save_user_tournament_structure", [](CommandCall& call) -> Result<std::string> {
    VX_TRY(auto db, database(call));
    VX_TRY(auto input, call.arg<tournament::SaveUserStructureInput>("input"));
    // The save's own result is written back as JSON, and a store error passes through as its text.
    VX_TRY(auto saved, commands::save_user_tournament_structure(db, input));
    return write_json(saved);
  });
}

}  // namespace

void add_tournament_commands(CommandTable& table) {
  add_payout_structure_commands(table);
  // Registered after the payout commands and takes three required strings after the database.
  table.set_body("infer_tournament_state", [](CommandCall& call) -> Result<std::string> {
    VX_TRY(auto db, database(call));
    VX_TRY(auto tournament_id, call.arg<std::string>("tournamentId"));
    VX_TRY(auto hero_name, call.arg<std::string>("heroName"));
    VX_TRY(auto played_at, call.arg<std::string>("playedAt"));
    VX_TRY(auto state, commands::infer_tournament_state(db, tournament_id, hero_name, played_at));
    return write_json(state);
  });
  // Pure computation with no shared state, so only its input or the metrics step itself can fail.
  table.set_body("compute_mtt_metrics", [](CommandCall& call) -> Result<std::string> {
    VX_TRY(auto input, call.arg<tournament::MttMetricsInput>("input"));
    VX_TRY(auto metrics, tournament::compute_mtt_metrics(input));
    return write_json(metrics);
  });
  table.set_body("detect_push_fold_spot", [](CommandCall& call) -> Result<std::string> {
    VX_TRY(auto hand, call.arg<hand_history::ImportedHand>("hand"));
    // Returns an optional without any error path, and a hand with no push-fold spot gives null.
    auto spot = commands::detect_push_fold_spot(hand);
    return spot ? write_json(*spot) : json_null();
  });
}

}  // namespace veltraxin::app
