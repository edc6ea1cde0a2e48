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
//
// What happens goes to a sink as it happens: one keeps the summary's records,
// the other writes the summary's JSON text without keeping them.

#include <optional>
#include <string>
#include <vector>

#include "core/result.h"
#include "hand_history/imported_hand.h"
#include "hand_history/parser_registry.h"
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

// Receives what an import makes of its texts as it goes. Each list comes in
// the summary's order; a hand reaches `imported` or `duplicate` only when its
// transaction is stored, so failures of later texts may come before it.
class ImportSink {
 public:
  virtual ~ImportSink() = default;
  virtual void imported(hand_history::ImportedHand hand) = 0;
  virtual void duplicate(hand_history::ImportedHand hand) = 0;
  virtual void failed(HandParseFailure failure) = 0;
  // A folder's file that could not be read: these lead the summary's
  // failures, in the order given, ahead of every failure of the texts.
  virtual void unreadable_file(HandParseFailure failure) = 0;
};

// Keeps every outcome as a record, for callers that read the summary.
class ImportSummaryRecords final : public ImportSink {
 public:
  void imported(hand_history::ImportedHand hand) override;
  void duplicate(hand_history::ImportedHand hand) override;
  void failed(HandParseFailure failure) override;
  void unreadable_file(HandParseFailure failure) override;

  ImportSummary take_summary() &&;

 private:
  ImportSummary summary_;
  std::vector<HandParseFailure> unreadable_;
};

// Writes the summary's JSON text as the outcomes come, each hand written
// once and then dropped: an import of a whole history holds its answer, not
// its records besides. The text is byte for byte write_import_summary_json of
// the summary ImportSummaryRecords keeps of the same outcomes.
class ImportSummaryJson final : public ImportSink {
 public:
  ImportSummaryJson();

  void imported(hand_history::ImportedHand hand) override;
  void duplicate(hand_history::ImportedHand hand) override;
  void failed(HandParseFailure failure) override;
  void unreadable_file(HandParseFailure failure) override;

  std::string take_text() &&;

 private:
  // The text up to the open "imported" list, and the hands in it so far: the
  // list that makes most of an answer is written in place, never copied.
  std::string text_;
  // The elements of the later lists, comma-separated.
  std::string duplicates_;
  std::string unreadable_;
  std::string failures_;
};

// The pipeline over texts handed to it one at a time, so that a caller need
// hold only the text it is adding. Hands are stored kHandsPerTransaction to
// a transaction across texts: a text's hands reach the sink at a later add
// or at finish, in the order they were added.
class HandImport {
 public:
  HandImport(persistence::Database& database, ImportSink& sink);

  // Fails when a transaction cannot be made; the import ends there.
  Status add(const ImportItem& item);
  // Stores the hands still waiting; the import is complete once it answers.
  Status finish();

 private:
  Status add_hand(const ImportItem& item, hand_history::ImportedHand hand);
  Status flush();

  persistence::Database& database_;
  ImportSink& sink_;
  const hand_history::ParserRegistry registry_;
  std::vector<hand_history::ImportedHand> pending_;
  std::vector<std::string> pending_sources_;  // the source of each pending hand
};

// Items in order, each hand of an item in the parser's order. The records in
// `imported` and `duplicates` are the parsed ones: a duplicate's id is not the
// id of the row stored before it.
Status import_hand_history_texts(persistence::Database& database,
                                 const std::vector<ImportItem>& items, ImportSink& sink);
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
