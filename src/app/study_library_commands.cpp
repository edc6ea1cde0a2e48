// Command wrappers of the study, snapshot and solve-library family. Each
// decodes its arguments in the table's order, then fetches the database, then
// runs its body; a store failure reaches the page as its own text.

#include "app/command_call.h"
#include "app/command_table.h"
#include "commands/library.h"
#include "commands/study.h"
#include "domain/fingerprint.h"
#include "domain/game_tree.h"
#include "domain/range.h"
#include "domain/spot.h"
#include "persistence/db.h"
#include "persistence/solve_library_form.h"
#include "persistence/study_form.h"
#include "persistence/study_store.h"

#include <cstdint>
#include <string>

namespace veltraxin::app {

namespace {

// Passes the shared database pointer to call.need with the label "Database", and every body below
// gets its reference from this. Bodies call it only after their arguments decode, so a bad
// argument is reported ahead of a missing database.
Result<std::reference_wrapper<persistence::Database>> database(const CommandCall& call) {
  return call.need(call.state().database, "Database");
}

void add_library_commands(CommandTable& table) {
  // Uses optional_arg, so a missing filter does not fail the call.
  table.set_body("list_solve_library", [](CommandCall& call) -> Result<std::string> {
    // Absent, null and {} all list with every criterion unset.
    VX_TRY(auto filter, call.optional_arg<persistence::SolveLibraryListFilter>("filter"));
    VX_TRY(auto db, database(call));
    VX_TRY(auto page, commands::list_solve_library(db, filter));
    // The page is written by the library form's own writer, not by write_json.
    return persistence::write_library_page_json(page);
  });
  table.set_body("load_local_solve_record", [](CommandCall& call) -> Result<std::string> {
    VX_TRY(auto id, call.arg<std::string>("id"));
    VX_TRY(auto db, database(call));
    VX_TRY(auto record, commands::load_local_solve_record(db, id));
    // A hand-history record that is not found comes back as JSON null. A store error has already
    // returned through VX_TRY above.
    return record ? persistence::write_local_solve_record_json(*record) : json_null();
  });
  table.set_body("lookup_local_solve", [](CommandCall& call) -> Result<std::string> {
    // The four inputs decode in this order, and the first one that fails ends the call before the
    // database is asked for.
    VX_TRY(auto spot, call.arg<domain::SpotConfig>("spot"));
    VX_TRY(auto tree, call.arg<domain::GameTree>("tree"));
    VX_TRY(auto range_oop, call.arg<domain::PlayerRange>("rangeOop"));
    VX_TRY(auto range_ip, call.arg<domain::PlayerRange>("rangeIp"));
    VX_TRY(auto db, database(call));
    VX_TRY(auto lookup, commands::lookup_local_solve(db, spot, tree, range_oop, range_ip));
    return persistence::write_library_lookup_result_json(lookup);
  });
  table.set_body("check_solve_resumable", [](CommandCall& call) -> Result<std::string> {
    VX_TRY(auto config_hash, call.arg<std::string>("configHash"));
    VX_TRY(auto db, database(call));
    // The result is used without VX_TRY, so this body fails only on its argument or the database.
    // An empty result becomes null.
    auto iteration = commands::check_solve_resumable(db, config_hash);
    return iteration ? write_json(*iteration) : json_null();
  });
  table.set_body("compute_solve_config_hash", [](CommandCall& call) -> Result<std::string> {
    // Any JSON value is a configuration here, null included; only absence fails.
    VX_TRY(auto config, call.any_arg("config"));
    // Needs no database, so this command works even when the shared database is absent.
    return write_json(domain::compute_solve_config_hash(config));
  });
}

// Covers both studies and their snapshots. Each snapshot command takes either a study id or a
// snapshot id.
void add_study_commands(CommandTable& table) {
  table.set_body("get_study", [](CommandCall& call) -> Result<std::string> {
    VX_TRY(auto id, call.arg<std::string>("id"));
    VX_TRY(auto db, database(call));
    VX_TRY(auto study, commands::get_study(db, id));
    // A study that is not found is null, not an error.
    return study ? persistence::study_json(*study) : json_null();
  });
  table.set_body("list_studies", [](CommandCall& call) -> Result<std::string> {
    VX_TRY(auto db, database(call));
    VX_TRY(auto studies, persistence::load_all_studies(db));
    // Takes no arguments. Each study goes through the same study_json that get_study uses, so a
    // single study and the list share one shape.
    return json_array(studies, persistence::study_json);
  });
  table.set_body("create_study", [](CommandCall& call) -> Result<std::string> {
    VX_TRY(auto study, call.arg<persistence::Study>("study"));
    VX_TRY(auto db, database(call));
    VX_TRY(auto created, commands::create_study(db, study));
    // Uses the wrapper writer, so the created study is not written in the bare study_json shape.
    return persistence::write_study_wrapper_json(created);
  });
  table.set_body("update_study", [](CommandCall& call) -> Result<std::string> {
    VX_TRY(auto study, call.arg<persistence::Study>("study"));
    VX_TRY(auto db, database(call));
    // Only success matters here, so the page receives null once the update is stored.
    VX_CHECK(commands::update_study(db, study));
    return json_null();
  });
  table.set_body("delete_study", [](CommandCall& call) -> Result<std::string> {
    VX_TRY(auto id, call.arg<std::string>("id"));
    VX_TRY(auto db, database(call));
    VX_TRY(auto removed, commands::delete_study(db, id));
    // Whatever delete_study reports is written as it is, which lets the page tell a removal apart
    // from an id that matched nothing.
    return write_json(removed);
  });
  table.set_body("create_snapshot", [](CommandCall& call) -> Result<std::string> {
    // Three required strings, decoded in order: studyId, label, trigger.
    VX_TRY(auto study_id, call.arg<std::string>("studyId"));
    VX_TRY(auto label, call.arg<std::string>("label"));
    VX_TRY(auto trigger, call.arg<std::string>("trigger"));
    VX_TRY(auto db, database(call));
    VX_TRY(auto snapshot, commands::create_snapshot(db, study_id, label, trigger));
    return persistence::study_snapshot_json(snapshot);
  });
  table.set_body("list_snapshots", [](CommandCall& call) -> Result<std::string> {
    VX_TRY(auto study_id, call.arg<std::string>("studyId"));
    VX_TRY(auto db, database(call));
    VX_TRY(auto snapshots, commands::list_snapshots(db, study_id));
    return json_array(snapshots, persistence::study_snapshot_json);
  });
  table.set_body("delete_snapshot", [](CommandCall& call) -> Result<std::string> {
    VX_TRY(auto id, call.arg<std::string>("id"));
    VX_TRY(auto db, database(call));
    VX_TRY(auto removed, commands::delete_snapshot(db, id));
    return write_json(removed);
  });
  table.set_body("restore_snapshot", [](CommandCall& call) -> Result<std::string> {
    VX_TRY(auto id, call.arg<std::string>("id"));
    VX_TRY(auto db, database(call));
    VX_TRY(auto study, commands::restore_snapshot(db, id));
    // Returns the study as restore_snapshot reports it, in the same shape as get_study.
    return persistence::study_json(study);
  });
}

}  // namespace

// Studies are registered before the library commands, and each one is keyed by its own name.
void add_study_library_commands(CommandTable& table) {
  add_study_commands(table);
  add_library_commands(table);
}

}  // namespace veltraxin::app
