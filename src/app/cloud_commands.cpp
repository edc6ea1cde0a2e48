// Command wrappers of the family: spot explanations and publishing. Both run
// as tasks beside the command thread (see command_table.cpp).

#include "app/command_call.h"
#include "app/command_table.h"
#include "commands/explainer.h"
#include "commands/plexon.h"
#include "plexon_publish/client.h"

#include <cstdint>
#include <string>

namespace veltraxin::app {

void add_cloud_commands(CommandTable& table) {
  table.set_body("plexon_publish_solve", [](CommandCall& call) -> Result<std::string> {
    VX_TRY(auto record_id, call.arg<std::string>("recordId"));
    VX_TRY(auto creds, call.arg<plexon_publish::PlexonCreds>("creds"));
    VX_TRY(auto db, call.need(call.state().database, "Database"));
    VX_TRY(auto url, call.need(call.state().plexon_url, "PlexonUrl"));
    VX_TRY(auto result, commands::plexon_publish_solve(db, url, record_id, creds));
    return write_json(result);
  });
  table.set_body("get_spot_explanation", [](CommandCall& call) -> Result<std::string> {
    commands::SpotExplanationRequest request;
    VX_TRY(request.imported_hand_id, call.arg<std::string>("importedHandId"));
    VX_TRY(request.decision_index, (call.arg<std::uint64_t, json::Usize>("decisionIndex")));
    VX_TRY(request.lang, call.arg<std::string>("lang"));
    VX_TRY(auto force_refresh, call.optional_arg<bool>("forceRefresh"));
    request.force_refresh = force_refresh.value_or(false);
    VX_TRY(auto db, call.need(call.state().database, "Database"));
    // The explanation service has no address setting: the built-in one.
    VX_TRY(auto explanation, commands::get_spot_explanation(db, request, /*explainer_base=*/""));
    return explainer::write_explanation_wrapper_json(explanation);
  });
}

}  // namespace veltraxin::app
