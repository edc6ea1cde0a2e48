#include "commands/hand_backfill.h"

#include "core/log.h"
#include "hand_history/default_folders.h"
#include "hand_history/folder_walk.h"
#include "hand_history/hand_file.h"
#include "hand_history/pokerstars.h"
#include "hand_history/winamax.h"
#include "hand_history/winamax_summary.h"
#include "persistence/imported_hand_store.h"
#include "persistence/tournament_store.h"

#include <algorithm>

namespace veltraxin::commands {

namespace fs = std::filesystem;

namespace {
constexpr std::string_view kTarget = "veltraxin_lib::hand_history::backfill";

// Refreshes one out-of-date row; false (after a warning) when it cannot be.
bool reparse_row(persistence::Database& database, const hand_history::ParserRegistry& registry,
                 const persistence::ReparseCandidate& row) {
  auto parsed = hand_history::parse_with_registered_parsers(registry, row.raw_text);
  if (!parsed) {
    VX_WARN(kTarget, "reparse: row {} did not re-parse: {}", row.id, parsed.error().message);
    return false;
  }
  auto match = std::find_if(parsed->hands.begin(), parsed->hands.end(),
                            [&](const auto& hand) { return hand.hand_id == row.hand_id; });
  if (match == parsed->hands.end()) {
    VX_WARN(kTarget, "reparse: row {} produced no hand matching hand_id {}", row.id, row.hand_id);
    return false;
  }
  match->id = row.id;
  auto updated = persistence::rewrite_imported_hand(database, *match);
  if (!updated) {
    VX_WARN(kTarget, "reparse: row {} update failed: {}", row.id, updated.error().message);
    return false;
  }
  if (!*updated) {
    VX_WARN(kTarget, "reparse: row {} update affected no rows", row.id);
    return false;
  }
  return true;
}
}  // namespace

std::vector<std::string> current_parser_versions() {
  return {std::string(hand_history::kPokerStarsParserVersion),
          std::string(hand_history::kWinamaxParserVersion)};
}

Result<ReparseTally> backfill_reparse_hands(persistence::Database& database,
                                            const hand_history::ParserRegistry& registry) {
  VX_TRY(auto rows, persistence::load_hands_for_reparse(database, current_parser_versions()));
  ReparseTally tally;
  for (const auto& row : rows) {
    if (reparse_row(database, registry, row)) ++tally.refreshed;
    else ++tally.failed;
  }
  if (tally.refreshed != 0 || tally.failed != 0) {
    VX_INFO(kTarget, "hand reparse backfill: refreshed={} failed={}", tally.refreshed,
            tally.failed);
  }
  return tally;
}

void collect_summary_files(const fs::path& folder, std::vector<fs::path>& out) {
  // A folder that cannot be listed contributes nothing; links are followed,
  // each directory entered once, so a link cycle is walked once.
  hand_history::FolderWalkVisitor visitor;
  visitor.on_file = [&](const fs::path& file) {
    const std::string name = file.filename().string();
    if (hand_history::is_valid_utf8(name) && name.ends_with("_summary.txt")) out.push_back(file);
  };
  (void)hand_history::walk_folder_files(folder, visitor);
}

std::uint64_t import_prize_pools_from_summaries(persistence::Database& database,
                                                const std::vector<fs::path>& folders) {
  std::vector<fs::path> files;
  for (const fs::path& folder : folders) collect_summary_files(folder, files);
  std::uint64_t stored = 0;
  for (const fs::path& file : files) {
    auto text = hand_history::read_hand_history_file(file);
    if (!text) continue;
    auto summary = hand_history::parse_winamax_tournament_summary(*text);
    if (!summary) continue;
    if (persistence::upsert_prize_pool(database, summary->tournament_id, summary->prize_pool_cents,
                                       summary->currency)) {
      ++stored;
    }
  }
  return stored;
}

std::uint64_t scan_tournament_summaries_at_startup(persistence::Database& database) {
  std::vector<fs::path> folders;
  for (const auto& detected : hand_history::detect_hh_paths()) folders.emplace_back(detected.path);
  return import_prize_pools_from_summaries(database, folders);
}

}  // namespace veltraxin::commands
