#include "commands/hand_import.h"

#include <cstddef>
#include <tuple>

#include "core/log.h"
#include "hand_history/hand_checks.h"
#include "hand_history/hand_text.h"
#include "hand_history/winamax_summary.h"
#include "json/messages.h"
#include "json/record.h"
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

HandParseFailure hand_failure(const ImportItem& item, std::optional<hand_history::PokerRoom> room,
                              std::optional<std::string> hand_id, std::string error,
                              std::string raw_text) {
  return HandParseFailure{item.source, room, std::move(hand_id), std::move(error),
                          std::move(raw_text)};
}

// Appends one element to the comma-separated elements of a list.
template <class T>
void append_element(std::string& elements, const T& value) {
  if (!elements.empty()) elements += ',';
  json::write(elements, value);
}

}  // namespace

void ImportSummaryRecords::imported(hand_history::ImportedHand hand) {
  summary_.imported.push_back(std::move(hand));
}

void ImportSummaryRecords::duplicate(hand_history::ImportedHand hand) {
  summary_.duplicates.push_back(std::move(hand));
}

void ImportSummaryRecords::failed(HandParseFailure failure) {
  summary_.failures.push_back(std::move(failure));
}

void ImportSummaryRecords::unreadable_file(HandParseFailure failure) {
  unreadable_.push_back(std::move(failure));
}

ImportSummary ImportSummaryRecords::take_summary() && {
  summary_.failures.insert(summary_.failures.begin(), std::make_move_iterator(unreadable_.begin()),
                           std::make_move_iterator(unreadable_.end()));
  return std::move(summary_);
}

namespace {

// The key of ImportSummary's field `index`, as its record form names it.
template <std::size_t index>
void write_summary_key(std::string& out) {
  json::write_string(out, std::get<index>(json::RecordForm<ImportSummary>::fields).key);
  out += ':';
}

}  // namespace

// ImportSummary's record form written a list at a time: the lists' order and
// the brackets around them are the form's, which the tests hold to
// json::to_text of the same summary.
ImportSummaryJson::ImportSummaryJson() : text_("{") {
  write_summary_key<0>(text_);
  text_ += '[';
}

void ImportSummaryJson::imported(hand_history::ImportedHand hand) {
  if (text_.back() != '[') text_ += ',';  // a hand's JSON ends with its brace
  json::write(text_, hand);
}

void ImportSummaryJson::duplicate(hand_history::ImportedHand hand) {
  append_element(duplicates_, hand);
}

void ImportSummaryJson::failed(HandParseFailure failure) {
  append_element(failures_, failure);
}

void ImportSummaryJson::unreadable_file(HandParseFailure failure) {
  append_element(unreadable_, failure);
}

std::string ImportSummaryJson::take_text() && {
  std::string duplicates_key;
  write_summary_key<1>(duplicates_key);
  std::string failures_key;
  write_summary_key<2>(failures_key);
  const bool both_failures = !unreadable_.empty() && !failures_.empty();
  // Sized once: growing the answer past the imported hands would copy them.
  text_.reserve(text_.size() + duplicates_key.size() + duplicates_.size() + failures_key.size() +
                unreadable_.size() + failures_.size() + 8);
  text_ += "],";
  text_ += duplicates_key;
  text_ += '[';
  text_ += duplicates_;
  text_ += "],";
  text_ += failures_key;
  text_ += '[';
  text_ += unreadable_;
  if (both_failures) text_ += ',';
  text_ += failures_;
  text_ += "]}";
  return std::move(text_);
}

HandImport::HandImport(persistence::Database& database, ImportSink& sink)
    : database_(database), sink_(sink), registry_(hand_history::build_parser_registry()) {}

Status HandImport::add(const ImportItem& item) {
  if (hand_history::is_winamax_tournament_summary(item.text)) {
    store_prize_pool(database_, item.text);
    return {};
  }
  auto parsed = hand_history::parse_with_registered_parsers(registry_, item.text);
  if (!parsed) {
    // The text is quoted back cut short: a pasted file of megabytes that no
    // parser takes must not come back whole in the answer.
    sink_.failed(hand_failure(item, hand_history::detect_room_from_text(item.text), std::nullopt,
                              parsed.error().message, json::clip_quoted_value(item.text)));
    return {};
  }
  // A hand the parser could not read is reported on its own; the text's
  // other hands are stored as usual.
  for (auto& aside : parsed->set_aside) {
    const auto room = hand_history::detect_room_from_text(aside.raw_text);
    sink_.failed(hand_failure(item, room, std::move(aside.hand_id), std::move(aside.error),
                              std::move(aside.raw_text)));
  }
  for (auto& hand : parsed->hands) {
    auto messages = hand_history::validate_imported_hand(hand);
    if (!messages.empty()) {
      sink_.failed(hand_failure(item, hand.room, hand.hand_id,
                                hand_history::join_validation_errors(messages),
                                std::move(hand.raw_text)));
      continue;
    }
    VX_CHECK(add_hand(item, std::move(hand)));
  }
  return {};
}

Status HandImport::finish() {
  return flush();
}

// Parsed hands wait until a transaction's worth is gathered.
Status HandImport::add_hand(const ImportItem& item, hand_history::ImportedHand hand) {
  pending_.push_back(std::move(hand));
  pending_sources_.push_back(item.source);
  if (pending_.size() >= persistence::kHandsPerTransaction) return flush();
  return {};
}

// Each waiting hand is filed as imported, duplicate or failed, in the order
// it was added. A hand the store refuses, row or sighting, is a failure
// entry with the store's error; the other hands are stored all the same.
// Only a batch the database could not take at all ends the import.
Status HandImport::flush() {
  if (pending_.empty()) return {};
  auto stored = persistence::store_hand_batch(database_, pending_);
  if (!stored) {
    pending_.clear();
    pending_sources_.clear();
    return stored.error();
  }
  for (std::size_t i = 0; i < stored->size(); ++i) {
    hand_history::ImportedHand& hand = pending_[i];
    switch ((*stored)[i].outcome) {
      case persistence::StoredHand::Outcome::New:
        sink_.imported(std::move(hand));
        break;
      case persistence::StoredHand::Outcome::Completed:
        // Not from an import, which names no hand stored before its end;
        // a completed row would keep its id.
        hand.id = std::move((*stored)[i].stored_id);
        sink_.imported(std::move(hand));
        break;
      case persistence::StoredHand::Outcome::Duplicate:
        sink_.duplicate(std::move(hand));
        break;
      case persistence::StoredHand::Outcome::Failed:
        sink_.failed(HandParseFailure{std::move(pending_sources_[i]), hand.room,
                                      std::move(hand.hand_id), std::move((*stored)[i].error),
                                      std::move(hand.raw_text)});
        break;
    }
  }
  pending_.clear();
  pending_sources_.clear();
  return {};
}

Status import_hand_history_texts(persistence::Database& database,
                                 const std::vector<ImportItem>& items, ImportSink& sink) {
  HandImport import(database, sink);
  for (const ImportItem& item : items) VX_CHECK(import.add(item));
  return import.finish();
}

Result<ImportSummary> import_hand_history_texts(persistence::Database& database,
                                                const std::vector<ImportItem>& items) {
  ImportSummaryRecords records;
  VX_CHECK(import_hand_history_texts(database, items, records));
  return std::move(records).take_summary();
}

std::string write_import_summary_json(const ImportSummary& summary) {
  return json::to_text(summary);
}

}  // namespace veltraxin::commands
