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
// tries again, whole, instead of failing the import.

#include <chrono>
#include <cstddef>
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

// How long one batch keeps trying to get the write lock from another process
// before its import fails with the lock error.
inline constexpr std::chrono::seconds kBatchLockWaitLimit{60};

// How storing one hand of a batch went.
struct StoredHand {
  enum class Outcome { New, Duplicate, Failed };
  Outcome outcome = Outcome::Failed;
  // Failed: the store's error for the hand's row or one of its sightings;
  // nothing of the hand is stored then. Empty otherwise.
  std::string error;
  bool operator==(const StoredHand&) const = default;
};

// Stores `hands` in order in one transaction, each new one with one sighting
// of each opponent seen at the time it is stored; a hand whose room and hand
// id are stored already is a duplicate and records nothing. Answers one entry
// per hand. Fails when the transaction itself cannot be made (the lock still
// held by another process after kBatchLockWaitLimit, a failed commit, an
// error that undid the transaction): nothing of the batch is stored then.
Result<std::vector<StoredHand>> store_hand_batch(Database& database,
                                                 std::span<const hand_history::ImportedHand> hands);

}  // namespace veltraxin::persistence
