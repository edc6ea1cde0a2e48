#pragma once
// Storing parsed hands many at a time, each new hand together with the
// sightings of its opponents.
//
// A hand and its sightings go into one transaction: an import killed half-way
// then leaves both or neither, so importing the same file again counts every
// opponent exactly once. Many hands share one transaction because each commit
// waits for the disk; one transaction per statement holds an import to a few
// dozen hands a second. Inside it each hand has a savepoint of its own: a hand
// whose row or one of whose sightings the database refuses is taken back
// whole and reported, and the batch goes on with the next hand, so that a
// later import can still store it with all of its sightings.
//
// Another process writing the same file (a `serve` beside a `call`) holds the
// write lock for one transaction at a time. A batch that meets it waits and
// tries again, whole, instead of failing the import: in the short tries of a
// result save, up to the result-save wait (Database::
// with_connection_in_short_tries), so that the connection is free for this
// process's other work in between. Another process reading the file (a
// database browser) holds back only the commit: a try holds the connection
// about as briefly as against a writer.
//
// The folder watcher takes a settled file's last hand even without its
// closing blank line, so a client that paused inside the summary may have had
// the hand stored without its end. The watcher keeps such hands, and when one
// comes back with a text that extends the stored one, the row is completed in
// place: it keeps its id, and with it whatever refers to it, and its
// opponents stay counted once. A hand stored whole never changes: any other
// repeat, whatever follows it, is a duplicate.

#include <atomic>
#include <cstddef>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "core/result.h"
#include "hand_history/imported_hand.h"
#include "persistence/db.h"

namespace veltraxin::persistence {

// Hands per transaction: enough that the commits cost little beside the
// parsing, few enough that the database lock is never held for long.
inline constexpr std::size_t kHandsPerTransaction = 256;

// What makes a stored hand unique: its room and its hand id.
struct StoredHandKey {
  hand_history::PokerRoom room = hand_history::PokerRoom::Unknown;
  std::string hand_id;
  auto operator<=>(const StoredHandKey&) const = default;
};

StoredHandKey stored_hand_key(const hand_history::ImportedHand& hand);

// Hands stored before their end, which a longer text of theirs may complete.
using HandsStoredEarly = std::set<StoredHandKey>;

// How storing one hand of a batch went.
struct StoredHand {
  // Completed: the hand was stored before its end, the stored row held the
  // start of its text (the stored text, white space after its last line
  // aside, is a strict prefix of the hand's) and now holds all of it.
  enum class Outcome { New, Duplicate, Completed, Failed };
  Outcome outcome = Outcome::Failed;
  // Failed: the store's error for the hand's row or one of its sightings;
  // nothing of the hand is stored then. Empty otherwise.
  std::string error;
  // Completed: the id the row keeps. Empty otherwise.
  std::string stored_id;
  bool operator==(const StoredHand&) const = default;
};

// Stores `hands` in order in one transaction, each new one with one sighting
// of each opponent seen at the time it is stored; a hand whose room and hand
// id are stored already is a duplicate and records nothing, unless
// `stored_early` holds it and its text extends the stored one: it then
// completes the stored row. Answers one entry per hand. Fails when the
// transaction itself cannot be made (the lock still held by another process
// after the result-save wait, a failed commit, an error that undid the
// transaction): nothing of the batch is stored then, and is_lock_error tells
// the lock apart. A `stop` that is set ends the wait for the lock at once,
// with the lock error.
Result<std::vector<StoredHand>> store_hand_batch(Database& database,
                                                 std::span<const hand_history::ImportedHand> hands,
                                                 const std::atomic<bool>* stop = nullptr,
                                                 const HandsStoredEarly* stored_early = nullptr);

// Rewrites the rows of re-parsed `hands` (each row named by its hand's id)
// in one transaction, as rewrite_imported_hand would one at a time: the same
// columns change, and each hand answers what that rewrite answers, true when
// its row was rewritten, false when no row has its id, or the store's error
// for its row. Fails as store_hand_batch does, with nothing of the batch
// rewritten.
Result<std::vector<Result<bool>>> rewrite_hand_batch(
    Database& database, std::span<const hand_history::ImportedHand> hands);

}  // namespace veltraxin::persistence
