#pragma once
// The import pipeline behind the three import commands: texts, each with the
// name it came from, become stored hands and one summary of what happened.
//
// A Winamax tournament summary only updates its tournament's prize pool and
// adds nothing to the summary. Any other text goes through the parser
// registry: a text no parser accepts is one failure entry (its text quoted
// cut short), and so is each hand the parser set aside or the completeness
// checks refuse, with its hand id, while the text's other hands are stored.
// Hands are stored many to a transaction, each with its opponents'
// sightings; a hand the store refuses, or one of whose sightings it refuses,
// is a failure entry with its hand id and the store's error, and nothing of
// it is kept. The import fails only when a whole transaction cannot be made;
// what was stored before it stays stored.

#include <optional>
#include <string>
#include <vector>

#include "core/result.h"
#include "hand_history/imported_hand.h"
#include "json/record.h"
#include "persistence/db.h"

namespace veltraxin::commands {

// One text to import and the name failure entries show for it.
struct ImportItem {
  std::string source;
  std::string text;
};

// One text, or one hand of a text, that could not be imported.
struct HandParseFailure {
  std::string source;
  std::optional<hand_history::PokerRoom> room;
  std::optional<std::string> hand_id;
  std::string error;
  std::string raw_text;
  bool operator==(const HandParseFailure&) const = default;
};

struct ImportSummary {
  std::vector<hand_history::ImportedHand> imported;    // stored as new rows
  std::vector<hand_history::ImportedHand> duplicates;  // same room and hand id already stored
  std::vector<HandParseFailure> failures;
  bool operator==(const ImportSummary&) const = default;
};

// Items in order, each hand of an item in the parser's order. The records in
// `imported` and `duplicates` are the parsed ones: a duplicate's id is not the
// id of the row stored before it.
Result<ImportSummary> import_hand_history_texts(persistence::Database& database,
                                                const std::vector<ImportItem>& items);

std::string write_import_summary_json(const ImportSummary& summary);

}  // namespace veltraxin::commands

template <>
struct veltraxin::json::RecordForm<veltraxin::commands::HandParseFailure> {
  using F = commands::HandParseFailure;
  static constexpr std::string_view name = "HandParseFailure";
  static constexpr auto fields =
      std::make_tuple(json::required("source", &F::source), json::optional("room", &F::room),
                      json::optional("hand_id", &F::hand_id), json::required("error", &F::error),
                      json::required("raw_text", &F::raw_text));
};

template <>
struct veltraxin::json::RecordForm<veltraxin::commands::ImportSummary> {
  using S = commands::ImportSummary;
  static constexpr std::string_view name = "ImportSummary";
  static constexpr auto fields = std::make_tuple(json::required("imported", &S::imported),
                                                 json::required("duplicates", &S::duplicates),
                                                 json::required("failures", &S::failures));
};
