#pragma once
// Publishing one solve library record to the maker's platform.

#include <string_view>

#include "commands/plexon_url.h"
#include "core/result.h"
#include "persistence/db.h"
#include "plexon_publish/client.h"

namespace veltraxin::commands {

// Loads the record, refuses one solved on sampled runouts, logs in and asks the
// platform to publish the record's exact fingerprint; answers the platform's
// reply unchanged. Nothing is written locally, whatever the platform says, and
// no request is made before the record has passed its checks.
Result<plexon_publish::PublishResult> plexon_publish_solve(persistence::Database& database,
                                                           const PlexonUrl& url,
                                                           std::string_view record_id,
                                                           const plexon_publish::PlexonCreds& creds);

}  // namespace veltraxin::commands
