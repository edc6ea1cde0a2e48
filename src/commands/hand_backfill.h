#pragma once
// Start-up passes over stored hands and the clients' folders: hands stored by
// an older parser are parsed again from their raw text, so parser fixes reach
// hands imported earlier; and Winamax tournament summaries under the default
// folders have their prize pools stored.

#include "core/result.h"
#include "hand_history/parser_registry.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace veltraxin::persistence {
class Database;
}

namespace veltraxin::commands {

// The parser version tags of this build, in order; a hand stored under
// another is out of date.
std::vector<std::string> current_parser_versions();

struct ReparseTally {
  std::uint64_t refreshed = 0;
  std::uint64_t failed = 0;
};

// Fails only when the out-of-date rows cannot be loaded; each row that cannot
// be refreshed is logged, counted as failed and keeps its old tag.
Result<ReparseTally> backfill_reparse_hands(persistence::Database& database,
                                            const hand_history::ParserRegistry& registry);

// Every file below `folder` whose name ends in "_summary.txt" (with case).
void collect_summary_files(const std::filesystem::path& folder,
                           std::vector<std::filesystem::path>& out);

// Stores the prize pool of every readable summary below the folders; answers
// how many were stored. Never fails.
std::uint64_t import_prize_pools_from_summaries(persistence::Database& database,
                                                const std::vector<std::filesystem::path>& folders);

// The summary scan over the default hand-history folders.
std::uint64_t scan_tournament_summaries_at_startup(persistence::Database& database);

}  // namespace veltraxin::commands
