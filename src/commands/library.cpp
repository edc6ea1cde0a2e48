#include "commands/library.h"

#include "core/log.h"
#include "domain/fingerprint.h"
#include "persistence/solve_library_store.h"

namespace veltraxin::commands {

namespace {
constexpr const char* kLogTarget = "veltraxin_lib::commands::solve";
}  // namespace

Result<persistence::SolveLibraryLookup> lookup_local_solve(persistence::Database& database,
                                                           const domain::SpotConfig& spot,
                                                           const domain::GameTree& tree,
                                                           const domain::PlayerRange& range_oop,
                                                           const domain::PlayerRange& range_ip) {
  VX_TRY(std::string exact, domain::compute_exact_fingerprint(spot, tree, range_oop, range_ip));
  VX_TRY(std::string family, domain::compute_family_fingerprint(spot));
  return persistence::lookup_library_records(database, exact, family);
}

Result<persistence::SolveLibraryPage> list_solve_library(
    persistence::Database& database,
    const std::optional<persistence::SolveLibraryListFilter>& filter) {
  return persistence::list_library_records(database,
                                           filter.value_or(persistence::SolveLibraryListFilter{}));
}

Result<std::optional<persistence::SolveLibraryRecord>> load_local_solve_record(
    persistence::Database& database, std::string_view id) {
  return persistence::load_library_record_by_id(database, id);
}

std::optional<std::int64_t> check_solve_resumable(persistence::Database& database,
                                                  std::string_view config_hash) {
  auto checkpoint = persistence::load_latest_checkpoint(database, config_hash);
  if (!checkpoint.ok()) {
    VX_WARN(kLogTarget, "Error checking for checkpoint: {}", checkpoint.error().message);
    return std::nullopt;
  }
  if (!*checkpoint) return std::nullopt;
  return (*checkpoint)->iteration;
}

}  // namespace veltraxin::commands
