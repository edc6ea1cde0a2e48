#include "persistence/hand_batch_store.h"

#include <sqlite3.h>

#include <optional>
#include <thread>
#include <utility>
#include <variant>

#include "core/clock.h"
#include "persistence/imported_hand_store.h"
#include "persistence/statement.h"
#include "persistence/stored_timestamp.h"
#include "persistence/villain_sightings.h"
#include "persistence/villain_store.h"

namespace veltraxin::persistence {

namespace {

using hand_history::ImportedHand;

// Between two tries the other writer gets the time to commit.
constexpr std::chrono::milliseconds kRetryPause{50};

// A hand ready to store: the insert's values (written before the lock is
// taken) and the opponents it would record.
struct PreparedHand {
  std::vector<SqlValue> values;
  std::string_view site;
  std::vector<VillainSighting> sightings;
};

// A failure that ended the transaction rather than one statement.
struct BatchFailure {
  Error error;
  bool lock_busy = false;
};

Status exec(sqlite3* connection, const char* sql) {
  if (sqlite3_exec(connection, sql, nullptr, nullptr, nullptr) == SQLITE_OK) return {};
  return make_error(sqlite3_errmsg(connection));
}

// Whether a failed statement left the transaction standing. A constraint or
// a trigger undoes its own statement only; a full disk, an I/O error or a
// lock taken away undo the whole transaction, and the batch must not go on
// as if its earlier hands were stored.
bool transaction_lost(sqlite3* connection) {
  return failed_on_lock(connection) || sqlite3_get_autocommit(connection) != 0;
}

BatchFailure lost_transaction(sqlite3* connection, Error error) {
  BatchFailure failure{std::move(error), failed_on_lock(connection)};
  if (sqlite3_get_autocommit(connection) == 0) (void)exec(connection, "ROLLBACK");
  return failure;
}

// Each hand is stored under a savepoint of its own, so that a hand whose row
// or one of whose sightings is refused is taken back whole.
constexpr const char* kHandSavepoint = "SAVEPOINT stored_hand";
constexpr const char* kKeepHand = "RELEASE stored_hand";
constexpr const char* kTakeHandBack = "ROLLBACK TO stored_hand; RELEASE stored_hand";

// Stores one hand and its sightings inside the batch's transaction. A
// failure that lost the transaction is answered as a BatchFailure; a refusal
// of the hand or of a sighting takes the hand back and answers it Failed.
std::variant<StoredHand, BatchFailure> write_hand(sqlite3* connection, PreparedHand& hand) {
  if (auto begun = exec(connection, kHandSavepoint); !begun) {
    return lost_transaction(connection, begun.error());
  }
  auto refused = [&](Error error) -> std::variant<StoredHand, BatchFailure> {
    if (transaction_lost(connection)) return lost_transaction(connection, std::move(error));
    if (auto undone = exec(connection, kTakeHandBack); !undone) {
      return lost_transaction(connection, undone.error());
    }
    return StoredHand{StoredHand::Outcome::Failed, std::move(error).message};
  };
  // Stamped under the lock, so the order of `created_at` follows the order
  // in which writers got the lock.
  const Timestamp now = now_utc();
  hand.values[kCreatedAtValueIndex] = sql_text(format_stored_timestamp(now));
  auto inserted = insert_imported_hand_values(connection, hand.values);
  if (!inserted) return refused(std::move(inserted).error());
  StoredHand outcome{StoredHand::Outcome::Duplicate, {}};
  if (*inserted) {
    outcome.outcome = StoredHand::Outcome::New;
    const std::string seen = format_stored_timestamp(now);
    for (const VillainSighting& sighting : hand.sightings) {
      auto recorded = record_villain_sighting(connection, hand.site, sighting.alias, seen,
                                              sighting.is_anonymous ? 1 : 0);
      if (!recorded) return refused(std::move(recorded).error());
    }
  }
  if (auto kept = exec(connection, kKeepHand); !kept) {
    return lost_transaction(connection, kept.error());
  }
  return outcome;
}

// Keeps the savepoints' journals in memory for one batch. By default a
// journal goes to a temporary file past 64 KiB, which a hand's few pages
// reach: every hand then costs a file write, a third of an import's time.
// Set before the transaction begins, which is when SQLite reads it; the
// connection's other work keeps the default.
class JournalsInMemory {
 public:
  explicit JournalsInMemory(sqlite3* connection) : connection_(connection) {
    (void)exec(connection_, "PRAGMA temp_store = MEMORY");
  }
  ~JournalsInMemory() { (void)exec(connection_, "PRAGMA temp_store = DEFAULT"); }
  JournalsInMemory(const JournalsInMemory&) = delete;
  JournalsInMemory& operator=(const JournalsInMemory&) = delete;

 private:
  sqlite3* connection_;
};

// One try at the whole batch, under the database lock.
std::variant<std::vector<StoredHand>, BatchFailure> write_batch(sqlite3* connection,
                                                                std::vector<PreparedHand>& hands) {
  const JournalsInMemory journals(connection);
  if (auto begun = exec(connection, "BEGIN IMMEDIATE"); !begun) {
    return BatchFailure{begun.error(), failed_on_lock(connection)};
  }
  std::vector<StoredHand> stored;
  stored.reserve(hands.size());
  for (PreparedHand& hand : hands) {
    auto outcome = write_hand(connection, hand);
    if (auto* failure = std::get_if<BatchFailure>(&outcome)) return std::move(*failure);
    stored.push_back(std::get<StoredHand>(std::move(outcome)));
  }
  if (auto committed = exec(connection, "COMMIT"); !committed) {
    return lost_transaction(connection, committed.error());
  }
  return stored;
}

}  // namespace

Result<std::vector<StoredHand>> store_hand_batch(Database& database,
                                                 std::span<const ImportedHand> hands) {
  std::vector<PreparedHand> prepared;
  prepared.reserve(hands.size());
  for (const ImportedHand& hand : hands) {
    prepared.push_back(PreparedHand{
        imported_hand_insert_values(hand, derive_imported_hand_columns(hand), Timestamp{}),
        room_column_text(hand.room), villain_sightings_of(hand)});
  }
  const auto give_up = std::chrono::steady_clock::now() + kBatchLockWaitLimit;
  for (;;) {
    std::optional<BatchFailure> failure;
    auto written = database.with_connection(
        [&](sqlite3* connection) -> Result<std::vector<StoredHand>> {
          auto outcome = write_batch(connection, prepared);
          if (auto* stored = std::get_if<std::vector<StoredHand>>(&outcome)) {
            return std::move(*stored);
          }
          failure = std::get<BatchFailure>(std::move(outcome));
          return failure->error;
        });
    if (written || !failure || !failure->lock_busy) return written;
    // The connection waited its busy time-out inside SQLite already; the
    // database lock is released between tries so this process's other
    // threads are not held up meanwhile.
    if (std::chrono::steady_clock::now() >= give_up) return written;
    std::this_thread::sleep_for(kRetryPause);
  }
}

}  // namespace veltraxin::persistence
