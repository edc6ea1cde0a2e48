#pragma once
// Imported hands (`imported_hands`) and the links of their replay steps to
// solves (`imported_hand_solve_links`).
//
// A hand row keeps the whole hand as JSON in `hand_json` and copies a few of
// its fields into columns for ordering and lookups. The room and hand number
// are unique together: inserting a hand already stored is no error, it just
// changes nothing and answers false. Reading `hand_json` back is strict: a
// row that does not decode fails the read (and a listing) with the JSON
// reader's own message, so a damaged row is seen rather than hidden.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/clock.h"
#include "core/result.h"
#include "hand_history/imported_hand.h"
#include "persistence/db.h"
#include "persistence/hand_solve_link.h"
#include "persistence/statement.h"

namespace veltraxin::persistence {

// The columns derived from the hand rather than copied from it.
struct ImportedHandColumns {
  std::string game_type;
  std::optional<std::string> tournament_subformat;
  std::optional<std::string> bounties_json;  // none when the hand has no bounties
  bool operator==(const ImportedHandColumns&) const = default;
};

// A stored hand whose parser version is out of date.
struct ReparseCandidate {
  std::string id;
  std::string hand_id;
  std::string raw_text;
  bool operator==(const ReparseCandidate&) const = default;
};

ImportedHandColumns derive_imported_hand_columns(const hand_history::ImportedHand& hand);

// The room as the `room` column holds it: lower case, unlike the JSON names.
std::string_view room_column_text(hand_history::PokerRoom room);

// A stored `hand_json` that does not decode: the error keeps the reader's text.
Error wrap_hand_json_error(const Error& json_error);

// True when the hand was stored, false when its id or its room and hand
// number were stored already (the stored row is left as it was).
Result<bool> insert_imported_hand_row(Database& database, const hand_history::ImportedHand& hand,
                                      const ImportedHandColumns& columns);
// The insert's sixteen values for `hand`, stored at `created_at`. Writing the
// hand's JSON is the costly part, so a caller storing many hands builds the
// values before it takes the database lock.
std::vector<SqlValue> imported_hand_insert_values(const hand_history::ImportedHand& hand,
                                                  const ImportedHandColumns& columns,
                                                  Timestamp created_at);
// Where the insert's values hold the row id, `hand_json` and `created_at`
// (0-based).
inline constexpr std::size_t kIdValueIndex = 0;
inline constexpr std::size_t kHandJsonValueIndex = 9;
inline constexpr std::size_t kCreatedAtValueIndex = 11;
// The insert of those values, prepared once on a connection whose lock the
// caller holds (inside the caller's own transaction) and run for each hand;
// true when the row is new.
Result<Statement> prepare_imported_hand_insert(sqlite3* connection);
Result<bool> insert_imported_hand_values(Statement& insert, const std::vector<SqlValue>& values);
// Rewrites the row with the values' id from the rest of them, on such a
// connection; its creation time stays.
Status replace_imported_hand_values(sqlite3* connection, const std::vector<SqlValue>& values);
// Rewrites the re-parsed columns of the row with the hand's id; room, hand
// number, raw text and creation time stay. False when no row has the id.
Result<bool> update_imported_hand_row(Database& database, const hand_history::ImportedHand& hand,
                                      const ImportedHandColumns& columns);
// The same rewrite in the shape of the insert above: its twelve values, built
// before the lock is taken, and its statement, prepared once inside the
// caller's transaction and run for each hand.
std::vector<SqlValue> imported_hand_update_values(const hand_history::ImportedHand& hand,
                                                  const ImportedHandColumns& columns);
Result<Statement> prepare_imported_hand_update(sqlite3* connection);
Result<bool> update_imported_hand_values(Statement& update, const std::vector<SqlValue>& values);
Result<std::optional<hand_history::ImportedHand>> load_imported_hand(Database& database,
                                                                     std::string_view id);
// Most recently played first; among hands played at the same instant, the
// most recently stored first.
Result<std::vector<hand_history::ImportedHand>> load_all_imported_hands(Database& database);
Result<std::vector<hand_history::ImportedHand>> load_tournament_hands(
    Database& database, std::string_view tournament_id);
// Hands whose parser version is none of `current_versions` (every hand when
// the list is empty), oldest stored first.
Result<std::vector<ReparseCandidate>> load_hands_for_reparse(
    Database& database, const std::vector<std::string>& current_versions);

// A link whose (hand, step, solve) is stored already is dropped without
// error; a hand id that names no stored hand fails on the foreign key.
Status insert_hand_solve_link_row(Database& database, const HandSolveLink& link);
// Newest first.
Result<std::vector<HandSolveLink>> load_hand_solve_links(Database& database,
                                                         std::string_view imported_hand_id);

// Derive the columns, then insert or rewrite.
Result<bool> save_imported_hand(Database& database, const hand_history::ImportedHand& hand);
Result<bool> rewrite_imported_hand(Database& database, const hand_history::ImportedHand& hand);

// Links a solve to a step of a hand with a new id and the current time. When
// that hand, step and solve are linked already, the stored link is kept and
// answered, so the caller never holds an id that is not in the table.
Result<HandSolveLink> save_hand_solve_link(Database& database, std::string_view imported_hand_id,
                                           std::uint64_t step_index, std::string_view solve_id,
                                           const std::optional<std::string>& library_record_id);

}  // namespace veltraxin::persistence
