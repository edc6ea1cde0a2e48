/*
 * Publishes one stored library record. It loads the record by id and refuses a sampled-runout
 * record. It then creates a client for the normalised base URL, logs in, and publishes the
 * record's exact fingerprint with the session token.
 */
#include "commands/plexon.h"

#include <fmt/format.h>

#include "core/log.h"
#include "json/messages.h"
#include "persistence/solve_library_store.h"

namespace veltraxin::commands {

namespace {
constexpr const char* kLogTarget = "veltraxin_lib::commands::plexon";
}  // namespace

Result<plexon_publish::PublishResult> plexon_publish_solve(persistence::Database& database,
                                                           const PlexonUrl& url,
                                                           std::string_view record_id,
                                                           const plexon_publish::PlexonCreds& creds) {
  VX_TRY(auto record, persistence::load_library_record_by_id(database, record_id));
  // A missing record is an error of its own, with the requested id passed through
  // clip_quoted_value before it goes into the text.
  if (!record)
    return Error{fmt::format("Solve record not found: {}", json::clip_quoted_value(record_id))};
  const persistence::SolveLibrarySummary& summary = record->summary;
  // A sampled-runout solve is an approximation of the spot; the platform's lab
  // must only show solves whose every runout was played out.
  if (summary.runout_mode == persistence::LibraryRunoutMode::ApproximateSampled) {
    return Error{fmt::format(
        "Cannot publish solve {}, to Plexon: runout fan-out was truncated to {}/{}x cards. "
        "Re-solve with full runout enumeration (Settings → Advanced → Runout enumeration → FULL) "
        "before publishing.",
        summary.id, summary.runouts_used, summary.runouts_total)};
  }

  // If client creation or login fails, VX_TRY returns that error unchanged. The result of publish,
  // success or error, is returned as it comes.
  VX_TRY(auto client, plexon_publish::new_publish_client(url.base));
  VX_INFO(kLogTarget, "Publishing solve {}", summary.id);
  VX_TRY(std::string token, plexon_publish::login(client, creds));
  auto published = plexon_publish::publish(client, token, summary.exact_fingerprint);
  // Only a successful publish is logged, with the status the platform sent back.
  if (published) {
    VX_INFO(kLogTarget, "Solve {} published: {}", summary.id, published->publish_status);
  }
  return published;
}

}  // namespace veltraxin::commands
