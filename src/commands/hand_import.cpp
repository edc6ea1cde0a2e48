#include "commands/hand_import.h"

#include "core/clock.h"
#include "core/log.h"
#include "hand_history/hand_checks.h"
#include "hand_history/hand_text.h"
#include "hand_history/parser_registry.h"
#include "hand_history/winamax_summary.h"
#include "persistence/imported_hand_store.h"
#include "persistence/tournament_store.h"
#include "persistence/villain_sightings.h"

namespace veltraxin::commands {

namespace {

constexpr std::string_view kLogTarget = "veltraxin_lib::commands::hands";

// A summary never adds to the import's result: a prize pool that does not
// store is logged, one that does not read is skipped.
void store_prize_pool(persistence::Database& database, std::string_view text) {
  auto summary = hand_history::parse_winamax_tournament_summary(text);
  if (!summary) return;
  auto stored = persistence::upsert_prize_pool(database, summary->tournament_id,
                                               summary->prize_pool_cents, summary->currency);
  if (!stored) {
    VX_WARN(kLogTarget, "prize-pool upsert failed for tournament {}: {}", summary->tournament_id,
            stored.error().message);
  }
}

// Stores one parsed hand and files it as imported or duplicate; a new row's
// opponents are recorded, and a failure to record them only costs a warning.
Status store_hand(persistence::Database& database, hand_history::ImportedHand& hand,
                  ImportSummary& summary) {
  auto messages = hand_history::validate_imported_hand(hand);
  if (!messages.empty()) return make_error(hand_history::join_validation_errors(messages));
  VX_TRY(bool is_new, persistence::save_imported_hand(database, hand));
  if (!is_new) {
    summary.duplicates.push_back(std::move(hand));
    return {};
  }
  auto sightings = persistence::aggregate_villains_from_hand(database, hand, now_utc());
  if (!sightings) {
    VX_WARN(kLogTarget, "villain aggregator failed for hand {}: {}", hand.hand_id,
            sightings.error().message);
  }
  summary.imported.push_back(std::move(hand));
  return {};
}

Status import_item(persistence::Database& database, const hand_history::ParserRegistry& registry,
                   const ImportItem& item, ImportSummary& summary) {
  if (hand_history::is_winamax_tournament_summary(item.text)) {
    store_prize_pool(database, item.text);
    return {};
  }
  auto parsed = hand_history::parse_with_registered_parsers(registry, item.text);
  if (!parsed) {
    summary.failures.push_back(HandParseFailure{item.source,
                                                hand_history::detect_room_from_text(item.text),
                                                std::nullopt, parsed.error().message, item.text});
    return {};
  }
  // A hand set aside (the hero sat out) is reported on its own; the text's
  // other hands are stored as usual.
  for (auto& aside : parsed->set_aside) {
    summary.failures.push_back(HandParseFailure{
        item.source, hand_history::detect_room_from_text(aside.raw_text), std::move(aside.hand_id),
        std::move(aside.error), std::move(aside.raw_text)});
  }
  for (auto& hand : parsed->hands) VX_CHECK(store_hand(database, hand, summary));
  return {};
}

}  // namespace

Result<ImportSummary> import_hand_history_texts(persistence::Database& database,
                                                const std::vector<ImportItem>& items) {
  const hand_history::ParserRegistry registry = hand_history::build_parser_registry();
  ImportSummary summary;
  for (const ImportItem& item : items) VX_CHECK(import_item(database, registry, item, summary));
  return summary;
}

std::string write_import_summary_json(const ImportSummary& summary) {
  return json::to_text(summary);
}

}  // namespace veltraxin::commands
