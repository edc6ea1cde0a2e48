// What the folder watcher does with one changed file's text: parse its
// finished hands with the registered parsers, store the hands not stored yet
// and record their opponents. The database's uniqueness on room and hand
// number turns every hand read before into a duplicate (or completes one
// taken while its client was still writing it), so re-reading a whole file
// only ever adds its new hands, and only those count as sightings.

#include "commands/hh_watcher.h"

#include <fmt/format.h>

#include <span>

#include "core/log.h"
#include "hand_history/hand_text.h"
#include "hand_history/hand_walk.h"
#include "hand_history/imported_hand.h"
#include "hand_history/parser_registry.h"
#include "json/messages.h"
#include "persistence/hand_batch_store.h"

namespace veltraxin::commands {

namespace {

constexpr std::string_view kTarget = "veltraxin_lib::hand_history::watcher";

std::string hand_problem(std::string_view step, std::string_view hand_id, std::string_view error) {
  return fmt::format("{} {}: {}", step, json::clip_quoted_value(hand_id), error);
}

// The hand taken before its end, if any: a settled file's last hand, when
// the text after the file's last blank line is that hand. Its text is the
// file's lines joined by line feeds, so the file's are joined the same way.
const hand_history::ImportedHand* hand_taken_early(
    std::string_view text, std::string_view finished,
    const std::vector<hand_history::ImportedHand>& hands) {
  if (hands.empty() || text.size() == finished.size()) return nullptr;
  const std::string rest =
      hand_history::join_lines(hand_history::split_lines(text.substr(finished.size())));
  const hand_history::ImportedHand& last = hands.back();
  return hand_history::ends_with(hand_history::trim_white_space(rest),
                                 hand_history::trim_white_space(last.raw_text))
             ? &last
             : nullptr;
}

// Stores one transaction's worth of hands and files what it brought; false
// when the database stayed locked, so that the rest waits for the file's
// next try. Keeps the hands stored before their end up to date: the one
// taken early is added when new, and a hand taken whole is forgotten.
bool store_batch(persistence::Database& database, std::span<hand_history::ImportedHand> hands,
                 const hand_history::ImportedHand* taken_early, const CaptureRequest& request,
                 FileCapture& captured) {
  auto stored = persistence::store_hand_batch(database, hands, request.stop, request.stored_early);
  if (!stored) {
    captured.error = hand_problem("insert", hands.front().hand_id, stored.error().message);
    VX_WARN(kTarget, "{}", *captured.error);
    captured.store_locked_out = persistence::is_lock_error(stored.error());
    return !captured.store_locked_out;
  }
  for (std::size_t i = 0; i < stored->size(); ++i) {
    const persistence::StoredHand& outcome = (*stored)[i];
    const hand_history::ImportedHand& hand = hands[i];
    if (request.stored_early != nullptr) {
      using Outcome = persistence::StoredHand::Outcome;
      if (&hand == taken_early) {
        if (outcome.outcome == Outcome::New) {
          request.stored_early->insert(persistence::stored_hand_key(hand));
        }
      } else if (outcome.outcome != Outcome::Failed && !request.stored_early->empty()) {
        request.stored_early->erase(persistence::stored_hand_key(hand));
      }
    }
    switch (outcome.outcome) {
      case persistence::StoredHand::Outcome::Failed:
        captured.error = hand_problem("insert", hand.hand_id, outcome.error);
        VX_WARN(kTarget, "{}", *captured.error);
        break;
      case persistence::StoredHand::Outcome::Duplicate:
        break;
      case persistence::StoredHand::Outcome::Completed:
        // Announced and counted when its start was stored.
        VX_DEBUG(kTarget, "hand {} completed", json::clip_quoted_value(hand.hand_id));
        break;
      case persistence::StoredHand::Outcome::New:
        captured.new_hands.push_back(hand_history::write_imported_hand_json(hand));
        break;
    }
  }
  return true;
}

}  // namespace

FileCapture capture_new_hands(persistence::Database& database, const CaptureRequest& request) {
  FileCapture captured;
  const std::string_view finished = hand_history::finished_hands_text(request.text);
  const std::string_view text =
      request.settled ? hand_history::settled_hands_text(request.text) : finished;
  captured.unfinished_hand = text.size() < request.text.size();
  if (hand_history::is_blank(text)) return captured;

  static const hand_history::ParserRegistry registry = hand_history::build_parser_registry();
  auto parsed = hand_history::parse_with_registered_parsers(registry, text);
  if (!parsed) {
    // A text of no room (notes beside the hands, a tournament summary) is no
    // hand history; one of a known room that its parser refuses is a problem.
    if (hand_history::detect_room_from_text(text)) captured.error = "parse: " + parsed.error().message;
    return captured;
  }
  for (const auto& aside : parsed->set_aside) {
    captured.error = hand_problem("parse", aside.hand_id.value_or("?"), aside.error);
    VX_WARN(kTarget, "{}", *captured.error);
  }
  std::vector<hand_history::ImportedHand>& hands = parsed->hands;
  for (auto& hand : hands) hand.source = hand_history::HandHistorySource::RealtimeCapture;
  const hand_history::ImportedHand* taken_early = hand_taken_early(text, finished, hands);
  for (std::size_t first = 0; first < hands.size(); first += persistence::kHandsPerTransaction) {
    if (request.stop != nullptr && request.stop->load()) break;
    const std::size_t count = std::min(persistence::kHandsPerTransaction, hands.size() - first);
    if (!store_batch(database, std::span(hands).subspan(first, count), taken_early, request,
                     captured)) {
      break;
    }
  }
  return captured;
}

}  // namespace veltraxin::commands
