#include "commands/hand_import.h"

#include "core/log.h"
#include "hand_history/hand_checks.h"
#include "hand_history/hand_text.h"
#include "hand_history/parser_registry.h"
#include "hand_history/winamax_summary.h"
#include "json/messages.h"
#include "persistence/hand_batch_store.h"
#include "persistence/tournament_store.h"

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
    VX_WARN(kLogTarget, "prize-pool upsert failed for tournament {}: {}",
            json::clip_quoted_value(summary->tournament_id), stored.error().message);
  }
}

// Parsed hands wait here until a transaction's worth is gathered; each is
// then filed as imported, duplicate or failed, in the order it was added.
class HandWriter {
 public:
  HandWriter(persistence::Database& database, ImportSummary& summary)
      : database_(database), summary_(summary) {}

  Status add(const ImportItem& item, hand_history::ImportedHand hand) {
    pending_.push_back(std::move(hand));
    sources_.push_back(&item);
    if (pending_.size() >= persistence::kHandsPerTransaction) return flush();
    return {};
  }

  // A hand the store refuses, row or sighting, is a failure entry with the
  // store's error; the other hands are stored all the same. Only a batch the
  // database could not take at all ends the import.
  Status flush() {
    if (pending_.empty()) return {};
    auto stored = persistence::store_hand_batch(database_, pending_);
    if (!stored) {
      clear();
      return stored.error();
    }
    for (std::size_t i = 0; i < stored->size(); ++i) {
      hand_history::ImportedHand& hand = pending_[i];
      switch ((*stored)[i].outcome) {
        case persistence::StoredHand::Outcome::New:
          summary_.imported.push_back(std::move(hand));
          break;
        case persistence::StoredHand::Outcome::Completed:
          // Not from an import, which names no hand stored before its end;
          // a completed row would keep its id.
          hand.id = std::move((*stored)[i].stored_id);
          summary_.imported.push_back(std::move(hand));
          break;
        case persistence::StoredHand::Outcome::Duplicate:
          summary_.duplicates.push_back(std::move(hand));
          break;
        case persistence::StoredHand::Outcome::Failed:
          summary_.failures.push_back(
              HandParseFailure{sources_[i]->source, hand.room, std::move(hand.hand_id),
                               std::move((*stored)[i].error), std::move(hand.raw_text)});
          break;
      }
    }
    clear();
    return {};
  }

 private:
  void clear() {
    pending_.clear();
    sources_.clear();
  }

  persistence::Database& database_;
  ImportSummary& summary_;
  std::vector<hand_history::ImportedHand> pending_;
  std::vector<const ImportItem*> sources_;  // the item each pending hand came from
};

HandParseFailure hand_failure(const ImportItem& item, std::optional<hand_history::PokerRoom> room,
                              std::optional<std::string> hand_id, std::string error,
                              std::string raw_text) {
  return HandParseFailure{item.source, room, std::move(hand_id), std::move(error),
                          std::move(raw_text)};
}

Status import_item(const hand_history::ParserRegistry& registry, const ImportItem& item,
                   persistence::Database& database, HandWriter& writer, ImportSummary& summary) {
  if (hand_history::is_winamax_tournament_summary(item.text)) {
    store_prize_pool(database, item.text);
    return {};
  }
  auto parsed = hand_history::parse_with_registered_parsers(registry, item.text);
  if (!parsed) {
    // The text is quoted back cut short: a pasted file of megabytes that no
    // parser takes must not come back whole in the answer.
    summary.failures.push_back(hand_failure(item, hand_history::detect_room_from_text(item.text),
                                            std::nullopt, parsed.error().message,
                                            json::clip_quoted_value(item.text)));
    return {};
  }
  // A hand the parser could not read is reported on its own; the text's
  // other hands are stored as usual.
  for (auto& aside : parsed->set_aside) {
    const auto room = hand_history::detect_room_from_text(aside.raw_text);
    summary.failures.push_back(hand_failure(item, room, std::move(aside.hand_id),
                                            std::move(aside.error), std::move(aside.raw_text)));
  }
  for (auto& hand : parsed->hands) {
    auto messages = hand_history::validate_imported_hand(hand);
    if (!messages.empty()) {
      summary.failures.push_back(hand_failure(item, hand.room, hand.hand_id,
                                              hand_history::join_validation_errors(messages),
                                              std::move(hand.raw_text)));
      continue;
    }
    VX_CHECK(writer.add(item, std::move(hand)));
  }
  return {};
}

}  // namespace

Result<ImportSummary> import_hand_history_texts(persistence::Database& database,
                                                const std::vector<ImportItem>& items) {
  const hand_history::ParserRegistry registry = hand_history::build_parser_registry();
  ImportSummary summary;
  HandWriter writer(database, summary);
  for (const ImportItem& item : items) {
    VX_CHECK(import_item(registry, item, database, writer, summary));
  }
  VX_CHECK(writer.flush());
  return summary;
}

std::string write_import_summary_json(const ImportSummary& summary) {
  return json::to_text(summary);
}

}  // namespace veltraxin::commands
