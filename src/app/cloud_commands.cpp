// Command wrappers of the family: spot explanations and publishing. Both run
// as tasks beside the command thread (see command_table.cpp).

#include "app/command_call.h"
#include "app/command_table.h"
#include "commands/plexon.h"
#include "plexon_publish/client.h"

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
}

}  // namespace veltraxin::app
