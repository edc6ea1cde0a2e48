// Command wrappers of the family: hand-history import and the hand listing.

#include "app/command_call.h"
#include "app/command_table.h"
#include "commands/hand_import.h"
#include "commands/hands.h"
#include "hand_history/imported_hand.h"
#include "persistence/db.h"

#include <optional>
#include <string>
#include <utility>

namespace veltraxin::app {

// Registers the hand-import and listing bodies. Each one decodes its arguments before it fetches
// the database, so an argument error is reported ahead of a database error.
void add_hand_import_commands(CommandTable& table) {
  table.set_body("list_imported_hands", [](CommandCall& call) -> Result<std::string> {
    // The listing's Result is returned as it stands, error text included.
    VX_TRY(auto db, call.need(call.state().database, "Database"));
    return commands::list_imported_hands(db);
  });
  table.set_body("import_hand_history_file", [](CommandCall& call) -> Result<std::string> {
    VX_TRY(auto path, call.arg<std::string>("path"));
    VX_TRY(auto db, call.need(call.state().database, "Database"));
    // The import fills this summary in place, and the summary's text becomes the command's answer.
    commands::ImportSummaryJson answer;
    VX_CHECK(commands::import_hand_history_file(db, path, answer));
    return std::move(answer).take_text();
  });
  table.set_body("import_hand_history_folder", [](CommandCall& call) -> Result<std::string> {
    VX_TRY(auto path, call.arg<std::string>("path"));
    VX_TRY(auto db, call.need(call.state().database, "Database"));
    commands::ImportSummaryJson answer;
    VX_CHECK(commands::import_hand_history_folder(db, path, answer));
    return std::move(answer).take_text();
  });
  table.set_body("import_hand_history_text", [](CommandCall& call) -> Result<std::string> {
    VX_TRY(auto input, call.arg<std::string>("input"));
    // sourceName may be absent, and its optional is passed on either way.
    VX_TRY(auto source_name, call.optional_arg<std::string>("sourceName"));
    VX_TRY(auto db, call.need(call.state().database, "Database"));
    commands::ImportSummaryJson answer;
    VX_CHECK(
        commands::import_hand_history_text(db, std::move(input), std::move(source_name), answer));
    return std::move(answer).take_text();
  });
}

}  // namespace veltraxin::app
