#include "persistence/hand_batch_store.h"

#include <sqlite3.h>

#include <algorithm>
#include <optional>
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

// A hand ready to store: the insert's values (written before the lock is
// taken) and the opponents it would record.
struct PreparedHand {
  const ImportedHand* hand;
  std::vector<SqlValue> values;
  std::string_view site;
  std::vector<VillainSighting> sightings;
  bool stored_early = false;  // a longer text of it may complete its stored row
};

// A failure that ended the transaction rather than one statement.
struct BatchFailure {
  Error error;
  bool lock_busy = false;
  bool at_commit = false;  // the whole batch was written first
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

// A text without the white space that follows its last line: clients and
// the splitter leave differing blank lines after a hand.
std::string_view without_trailing_space(std::string_view text) {
  const std::size_t end = text.find_last_not_of(" \t\r\n");
  return end == std::string_view::npos ? std::string_view() : text.substr(0, end + 1);
}

// Whether `longer` is `stored` with more written after it: a hand stored while
// its client was still writing it, come back whole.
bool extends(std::string_view stored, std::string_view longer) {
  stored = without_trailing_space(stored);
  longer = without_trailing_space(longer);
  return longer.size() > stored.size() && longer.substr(0, stored.size()) == stored;
}

constexpr std::string_view kSelectStoredText =
    "SELECT id, raw_text, hand_json FROM imported_hands WHERE room = ?1 AND hand_id = ?2";

// The row a repeat of a hand stored before its end completes: its id, and the
// sightings its first part recorded. None when the repeat is a plain
// duplicate, or when the stored row does not read and so cannot tell what it
// counted.
struct CompletedRow {
  std::string id;
  std::vector<VillainSighting> recorded;
};

// The statements a batch runs for every hand, prepared once inside its
// transaction.
struct BatchStatements {
  Statement insert;
  Statement select_stored;
};

Result<BatchStatements> prepare_batch_statements(sqlite3* connection) {
  VX_TRY(Statement insert, prepare_imported_hand_insert(connection));
  VX_TRY(Statement select_stored, Statement::prepare(connection, kSelectStoredText));
  return BatchStatements{std::move(insert), std::move(select_stored)};
}

Result<std::optional<CompletedRow>> row_completed_by(Statement& select, const PreparedHand& hand) {
  select.reset();
  VX_CHECK(select.bind_all({sql_text(std::string(hand.site)), sql_text(hand.hand->hand_id)}));
  VX_TRY(bool found, select.step());
  if (!found) return std::optional<CompletedRow>();
  // Read in place; the reset ends the read, so that none stays open in the
  // batch's transaction.
  std::optional<CompletedRow> completed;
  VX_TRY(std::string_view raw_text, select.text_view(1));
  if (extends(raw_text, hand.hand->raw_text)) {
    VX_TRY(std::string id, select.text(0));
    VX_TRY(std::string_view hand_json, select.text_view(2));
    // A stored row that does not read cannot tell what it counted: left as it is.
    if (auto stored = hand_history::parse_imported_hand_json(hand_json)) {
      completed = CompletedRow{std::move(id), villain_sightings_of(*stored)};
    }
  }
  select.reset();
  return completed;
}

// Completes the stored row `id` with the whole hand, in place: the row keeps
// its id, and with it whatever refers to it.
Status complete_hand_row(sqlite3* connection, const PreparedHand& hand, const std::string& id) {
  ImportedHand whole = *hand.hand;
  whole.id = id;
  std::vector<SqlValue> values = hand.values;
  values[kIdValueIndex] = sql_text(id);
  values[kHandJsonValueIndex] = sql_text(hand_history::write_imported_hand_json(whole));
  return replace_imported_hand_values(connection, values);
}

// Each hand is stored under a savepoint of its own, so that a hand whose row
// or one of whose sightings is refused is taken back whole.
constexpr const char* kHandSavepoint = "SAVEPOINT stored_hand";
constexpr const char* kKeepHand = "RELEASE stored_hand";
constexpr const char* kTakeHandBack = "ROLLBACK TO stored_hand; RELEASE stored_hand";

// Stores one hand and its sightings inside the batch's transaction. A
// failure that lost the transaction is answered as a BatchFailure; a refusal
// of the hand or of a sighting takes the hand back and answers it Failed.
std::variant<StoredHand, BatchFailure> write_hand(sqlite3* connection, BatchStatements& statements,
                                                  PreparedHand& hand) {
  if (auto begun = exec(connection, kHandSavepoint); !begun) {
    return lost_transaction(connection, begun.error());
  }
  auto refused = [&](Error error) -> std::variant<StoredHand, BatchFailure> {
    if (transaction_lost(connection)) return lost_transaction(connection, std::move(error));
    if (auto undone = exec(connection, kTakeHandBack); !undone) {
      return lost_transaction(connection, undone.error());
    }
    return StoredHand{StoredHand::Outcome::Failed, std::move(error).message, {}};
  };
  // Stamped under the lock, so the order of `created_at` follows the order
  // in which writers got the lock.
  const Timestamp now = now_utc();
  hand.values[kCreatedAtValueIndex] = sql_text(format_stored_timestamp(now));
  auto inserted = insert_imported_hand_values(statements.insert, hand.values);
  if (!inserted) return refused(std::move(inserted).error());
  StoredHand outcome{StoredHand::Outcome::New, {}, {}};
  std::vector<VillainSighting> recorded_before;
  if (!*inserted) {
    // A repeat of a hand stored before its end completes the stored row when
    // that row holds the start of its text; every other repeat is a
    // duplicate.
    std::optional<CompletedRow> completed_row;
    if (hand.stored_early) {
      auto completed = row_completed_by(statements.select_stored, hand);
      if (!completed) return refused(std::move(completed).error());
      completed_row = std::move(*completed);
    }
    if (!completed_row) {
      outcome.outcome = StoredHand::Outcome::Duplicate;
    } else {
      if (auto replaced = complete_hand_row(connection, hand, completed_row->id); !replaced) {
        return refused(std::move(replaced).error());
      }
      outcome.outcome = StoredHand::Outcome::Completed;
      outcome.stored_id = std::move(completed_row->id);
      recorded_before = std::move(completed_row->recorded);
    }
  }
  if (outcome.outcome != StoredHand::Outcome::Duplicate) {
    // A completed hand counts each opponent once: only one its first part did
    // not record is recorded now.
    const std::string seen = format_stored_timestamp(now);
    for (const VillainSighting& sighting : hand.sightings) {
      if (std::find(recorded_before.begin(), recorded_before.end(), sighting) !=
          recorded_before.end()) {
        continue;
      }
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

// Keeps one batch's work in memory until its commit; the connection's other
// work keeps the defaults.
//
// The savepoints' journals: by default a journal goes to a temporary file
// past 64 KiB, which a hand's few pages reach, and every hand then costs a
// file write, a third of an import's time. Set before the transaction
// begins, which is when SQLite reads it.
//
// The changed pages: a batch outgrows the page cache, and SQLite then spills
// pages to the file, which needs the file to itself. While another process
// reads, every statement that spills waits out the try's busy time-out
// holding the connection, and a try took most of a second instead of a
// tenth. Kept in
// memory, only the commit waits for the reader. (A solve result of hundreds
// of megabytes must spill, so this stays the batch's own.)
class BatchInMemory {
 public:
  explicit BatchInMemory(sqlite3* connection) : connection_(connection) {
    (void)exec(connection_, "PRAGMA temp_store = MEMORY");
    spilling_ = spills_pages(connection_);
    if (spilling_) (void)exec(connection_, "PRAGMA cache_spill = OFF");
  }
  ~BatchInMemory() {
    (void)exec(connection_, "PRAGMA temp_store = DEFAULT");
    if (spilling_) (void)exec(connection_, "PRAGMA cache_spill = ON");
  }
  BatchInMemory(const BatchInMemory&) = delete;
  BatchInMemory& operator=(const BatchInMemory&) = delete;

 private:
  // SQLite answers the spill threshold, or 0 when spilling is off.
  static bool spills_pages(sqlite3* connection) {
    auto statement = Statement::prepare(connection, "PRAGMA cache_spill");
    if (!statement) return false;
    auto row = statement->step();
    if (!row || !*row) return false;
    auto threshold = statement->int64(0);
    return threshold && *threshold != 0;
  }

  sqlite3* connection_;
  bool spilling_ = false;
};

// One try at the whole batch, under the database lock. `begin` opens its
// transaction: BEGIN IMMEDIATE lets other processes go on reading until the
// commit, BEGIN EXCLUSIVE takes the file to itself from the start.
// `prepare(connection)` makes the statements the batch runs for every item,
// `write(connection, statements, item)` answers the item's outcome or the
// failure that lost the transaction.
template <class Outcome, class Items, class Prepare, class Write>
std::variant<std::vector<Outcome>, BatchFailure> write_batch(sqlite3* connection, Items& items,
                                                             const char* begin, Prepare prepare,
                                                             Write write) {
  const BatchInMemory in_memory(connection);
  if (auto begun = exec(connection, begin); !begun) {
    return BatchFailure{begun.error(), failed_on_lock(connection)};
  }
  auto statements = prepare(connection);
  if (!statements) return lost_transaction(connection, statements.error());
  std::vector<Outcome> outcomes;
  outcomes.reserve(items.size());
  for (auto& item : items) {
    auto outcome = write(connection, *statements, item);
    if (auto* failure = std::get_if<BatchFailure>(&outcome)) return std::move(*failure);
    outcomes.push_back(std::get<Outcome>(std::move(outcome)));
  }
  if (auto committed = exec(connection, "COMMIT"); !committed) {
    BatchFailure failure = lost_transaction(connection, committed.error());
    failure.at_commit = true;
    return failure;
  }
  return outcomes;
}

// Runs `try_batch(connection, begin)` in the short tries of a result save:
// the connection is let go between them, so this process's other commands
// are not held up while the batch waits for another process's lock.
//
// Another process's read lets the batch be written and refuses only its
// commit. Once that happened, the next tries take the file to themselves
// from the start: while the reader stays they wait for it without writing
// the whole batch again at every try.
template <class Outcome, class TryBatch>
Result<std::vector<Outcome>> write_batch_in_tries(Database& database, const std::atomic<bool>* stop,
                                                  TryBatch try_batch) {
  std::optional<BatchFailure> failure;
  bool exclusive = false;
  return database.with_connection_in_short_tries(
      [&](sqlite3* connection) -> Result<std::vector<Outcome>> {
        failure.reset();
        std::variant<std::vector<Outcome>, BatchFailure> outcome =
            try_batch(connection, exclusive ? "BEGIN EXCLUSIVE" : "BEGIN IMMEDIATE");
        if (auto* written = std::get_if<std::vector<Outcome>>(&outcome)) {
          return std::move(*written);
        }
        failure = std::get<BatchFailure>(std::move(outcome));
        exclusive = exclusive || (failure->lock_busy && failure->at_commit);
        return failure->error;
      },
      [&](const Result<std::vector<Outcome>>&, sqlite3*) {
        return failure && failure->lock_busy && (stop == nullptr || !stop->load());
      });
}

// Rewrites one re-parsed hand's row inside the batch's transaction. The
// update is a single statement, so a refused one undoes only itself and
// needs no savepoint.
std::variant<Result<bool>, BatchFailure> rewrite_hand(sqlite3* connection, Statement& update,
                                                      const std::vector<SqlValue>& values) {
  auto updated = update_imported_hand_values(update, values);
  if (!updated && transaction_lost(connection)) {
    return lost_transaction(connection, std::move(updated).error());
  }
  return updated;
}

}  // namespace

StoredHandKey stored_hand_key(const ImportedHand& hand) {
  return StoredHandKey{hand.room, hand.hand_id};
}

Result<std::vector<StoredHand>> store_hand_batch(Database& database,
                                                 std::span<const ImportedHand> hands,
                                                 const std::atomic<bool>* stop,
                                                 const HandsStoredEarly* stored_early) {
  std::vector<PreparedHand> prepared;
  prepared.reserve(hands.size());
  for (const ImportedHand& hand : hands) {
    prepared.push_back(PreparedHand{
        &hand, imported_hand_insert_values(hand, derive_imported_hand_columns(hand), Timestamp{}),
        room_column_text(hand.room), villain_sightings_of(hand),
        stored_early != nullptr && !stored_early->empty() &&
            stored_early->contains(stored_hand_key(hand))});
  }
  return write_batch_in_tries<StoredHand>(
      database, stop, [&](sqlite3* connection, const char* begin) {
        return write_batch<StoredHand>(connection, prepared, begin, prepare_batch_statements,
                                       write_hand);
      });
}

Result<std::vector<Result<bool>>> rewrite_hand_batch(Database& database,
                                                     std::span<const ImportedHand> hands) {
  if (hands.empty()) return std::vector<Result<bool>>();
  std::vector<std::vector<SqlValue>> values;
  values.reserve(hands.size());
  for (const ImportedHand& hand : hands) {
    values.push_back(imported_hand_update_values(hand, derive_imported_hand_columns(hand)));
  }
  return write_batch_in_tries<Result<bool>>(
      database, nullptr, [&](sqlite3* connection, const char* begin) {
        return write_batch<Result<bool>>(connection, values, begin, prepare_imported_hand_update,
                                         rewrite_hand);
      });
}

}  // namespace veltraxin::persistence
