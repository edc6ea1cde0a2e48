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

bool is_lock_error(sqlite3* connection) {
  const int code = sqlite3_errcode(connection) & 0xff;
  return code == SQLITE_BUSY || code == SQLITE_LOCKED;
}

Status exec(sqlite3* connection, const char* sql) {
  if (sqlite3_exec(connection, sql, nullptr, nullptr, nullptr) == SQLITE_OK) return {};
  return make_error(sqlite3_errmsg(connection));
}

// Whether a failed statement left the transaction standing. A constraint or
// a trigger undoes its own statement only; a full disk, an I/O error or a
// lock taken away undo the whole transaction, and the batch must not go on
// as if its earlier hands were stored.
bool transaction_lost(sqlite3* connection) {
  return is_lock_error(connection) || sqlite3_get_autocommit(connection) != 0;
}

BatchFailure lost_transaction(sqlite3* connection, Error error) {
  BatchFailure failure{std::move(error), is_lock_error(connection)};
  if (sqlite3_get_autocommit(connection) == 0) (void)exec(connection, "ROLLBACK");
  return failure;
}

// One try at the whole batch, under the database lock.
std::variant<std::vector<StoredHand>, BatchFailure> write_batch(
    sqlite3* connection, std::vector<PreparedHand>& hands, OnRefusedHand on_refused) {
  if (auto begun = exec(connection, "BEGIN IMMEDIATE"); !begun) {
    return BatchFailure{begun.error(), is_lock_error(connection)};
  }
  std::vector<StoredHand> stored;
  stored.reserve(hands.size());
  for (PreparedHand& hand : hands) {
    // Stamped under the lock, so the order of `created_at` follows the order
    // in which writers got the lock.
    const Timestamp now = now_utc();
    hand.values[kCreatedAtValueIndex] = sql_text(format_stored_timestamp(now));
    auto inserted = insert_imported_hand_values(connection, hand.values);
    if (!inserted) {
      if (transaction_lost(connection)) return lost_transaction(connection, inserted.error());
      stored.push_back(StoredHand{StoredHand::Outcome::Failed, inserted.error().message});
      if (on_refused == OnRefusedHand::Stop) break;
      continue;
    }
    if (!*inserted) {
      stored.push_back(StoredHand{StoredHand::Outcome::Duplicate, {}});
      continue;
    }
    StoredHand outcome{StoredHand::Outcome::New, {}};
    const std::string seen = format_stored_timestamp(now);
    for (const VillainSighting& sighting : hand.sightings) {
      auto recorded = record_villain_sighting(connection, hand.site, sighting.alias, seen,
                                              sighting.is_anonymous ? 1 : 0);
      if (recorded) continue;
      if (transaction_lost(connection)) return lost_transaction(connection, recorded.error());
      outcome.error = recorded.error().message;
      break;
    }
    stored.push_back(std::move(outcome));
  }
  if (auto committed = exec(connection, "COMMIT"); !committed) {
    return lost_transaction(connection, committed.error());
  }
  return stored;
}

}  // namespace

Result<std::vector<StoredHand>> store_hand_batch(Database& database,
                                                 std::span<const ImportedHand> hands,
                                                 OnRefusedHand on_refused) {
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
          auto outcome = write_batch(connection, prepared, on_refused);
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
