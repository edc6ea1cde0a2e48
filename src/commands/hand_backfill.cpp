#include "commands/hand_backfill.h"

#include "core/log.h"
#include "hand_history/default_folders.h"
#include "hand_history/folder_walk.h"
#include "hand_history/hand_file.h"
#include "hand_history/pokerstars.h"
#include "hand_history/winamax.h"
#include "hand_history/winamax_summary.h"
#include "persistence/hand_batch_store.h"
#include "persistence/imported_hand_store.h"
#include "persistence/tournament_store.h"

#include <fmt/format.h>

#include <algorithm>
#include <span>
#include <variant>

namespace veltraxin::commands {

namespace fs = std::filesystem;

namespace {
constexpr std::string_view kTarget = "veltraxin_lib::hand_history::backfill";

// A row's hand re-parsed from its raw text, with the row's id, or the
// warning that says why it cannot be.
using Reparsed = std::variant<hand_history::ImportedHand, std::string>;

Reparsed reparse_row(const hand_history::ParserRegistry& registry,
                     const persistence::ReparseCandidate& row) {
  // A row's text is its hand's lines joined, the blank lines a file writes
  // after the hand among them, so it ends without the line feed of its last
  // line. Read as it stands, a text that ends in a blank line would lose it,
  // and each re-read one more, with its summary's last line: the line feed
  // put back, the text reads into the lines its import read.
  const std::string text = row.raw_text + '\n';
  auto parsed = hand_history::parse_with_registered_parsers(registry, text);
  if (!parsed) {
    return fmt::format("reparse: row {} did not re-parse: {}", row.id, parsed.error().message);
  }
  auto match = std::find_if(parsed->hands.begin(), parsed->hands.end(),
                            [&](const auto& hand) { return hand.hand_id == row.hand_id; });
  if (match == parsed->hands.end()) {
    return fmt::format("reparse: row {} produced no hand matching hand_id {}", row.id, row.hand_id);
  }
  match->id = row.id;
  return std::move(*match);
}

std::string rewrite_warning(const persistence::ReparseCandidate& row, const Result<bool>& updated) {
  if (!updated) {
    return fmt::format("reparse: row {} update failed: {}", row.id, updated.error().message);
  }
  return fmt::format("reparse: row {} update affected no rows", row.id);
}

// Refreshes the rows in one transaction, as an import stores its hands: a
// transaction of its own for each row made the first start after a parser
// change take minutes over a large history. Warnings come out in row order;
// a batch the database could not take at all fails each of its rows, which
// keep their old tag and are tried again at the next start.
void refresh_rows(persistence::Database& database, const hand_history::ParserRegistry& registry,
                  std::span<const persistence::ReparseCandidate> rows, ReparseTally& tally) {
  std::vector<Reparsed> reparsed;
  reparsed.reserve(rows.size());
  std::vector<hand_history::ImportedHand> hands;
  for (const auto& row : rows) {
    reparsed.push_back(reparse_row(registry, row));
    if (auto* hand = std::get_if<hand_history::ImportedHand>(&reparsed.back())) {
      hands.push_back(std::move(*hand));
    }
  }
  auto rewritten = persistence::rewrite_hand_batch(database, hands);
  std::size_t next_hand = 0;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (auto* warning = std::get_if<std::string>(&reparsed[i])) {
      VX_WARN(kTarget, "{}", *warning);
      ++tally.failed;
      continue;
    }
    const Result<bool> updated =
        rewritten ? std::move((*rewritten)[next_hand]) : Result<bool>(rewritten.error());
    ++next_hand;
    if (updated && *updated) {
      ++tally.refreshed;
      continue;
    }
    VX_WARN(kTarget, "{}", rewrite_warning(rows[i], updated));
    ++tally.failed;
  }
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
  const std::span<const persistence::ReparseCandidate> all(rows);
  for (std::size_t first = 0; first < all.size(); first += persistence::kHandsPerTransaction) {
    refresh_rows(
        database, registry,
        all.subspan(first, std::min(persistence::kHandsPerTransaction, all.size() - first)), tally);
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
