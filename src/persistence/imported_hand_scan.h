#pragma once
// Every stored hand read once, in list order, without holding the whole list.
//
// The commands that look at the whole history (the hand list, the analysable
// hands, the hero's and the villains' views) need each stored hand once, in
// the order of `load_all_imported_hands`. Decoding the rows is most of their
// cost, and a whole history of decoded hands runs to half a gigabyte, so a
// scan reads the rows a batch at a time, decodes each batch on the worker
// threads while the next one is read, and hands the hands over in list order.
// Only a few megabytes of hands are ever in memory, however long they are.
//
// A scan answers as the full read does: the first row in list order that does
// not decode (or cannot be read) ends it with that row's error, and what the
// caller gathered before it is to be dropped. The database lock is held for
// the whole scan, as for any one store operation.

#include <tbb/parallel_pipeline.h>
#include <tbb/task_arena.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "core/result.h"
#include "hand_history/imported_hand.h"
#include "persistence/db.h"
#include "persistence/statement.h"

namespace veltraxin::persistence {

// The rows a scan reads, in the order of the matching full read.
struct HandScanQuery {
  std::string_view sql;  // selects `hand_json` alone
  std::vector<SqlValue> values;
};

// Every stored hand, most recently played first (load_all_imported_hands).
HandScanQuery all_imported_hands_query();
// One tournament's hands, in the same order (load_tournament_hands).
HandScanQuery tournament_hands_query(std::string_view tournament_id);

// What a caller writing every stored hand out again can size its answer
// from, where the file's size would count every other table too: how many
// hands there are, and the mean length of their JSON in a sample of a few
// hundred spread evenly over the table (every hand of a smaller store).
// Neither reads every hand: the count walks the smallest index, and the
// sample reads its own rows only. A mean of a few hundred hands can be far
// off (one very long hand in the sample, or long hands it skips), so the
// size of the database's pages comes too: they hold every hand's JSON, so
// the hands' JSON is never longer.
struct StoredHandsSize {
  std::size_t hands = 0;
  std::size_t mean_json_bytes = 0;    // 0 without a hand
  std::size_t median_json_bytes = 0;  // of the same sample
  std::size_t pages_bytes = 0;      // the whole database, every table in it
};
Result<StoredHandsSize> stored_hands_size(Database& database);

// Rows of one scan step: the `hand_json` texts read in a row, their length
// in all, and the error that stopped the reading after them, if any.
struct HandRowBatch {
  std::vector<std::string> texts;
  std::size_t bytes = 0;
  std::optional<Error> read_error;
};

// Reads up to `row_limit` rows, and no row after the one whose text takes the
// batch past `byte_limit`; false once the statement has no row left (or a
// read failed) and nothing more is to be read.
bool read_hand_rows(Statement& statement, std::size_t row_limit, std::size_t byte_limit,
                    HandRowBatch& batch);

// One stored `hand_json` decoded, with the store's error for a damaged row.
Result<hand_history::ImportedHand> decode_stored_hand(std::string_view text);

// A batch ends at 64 rows, or at the row that takes its texts past a
// megabyte. A hand is a few KB, so ordinary hands fill their 64 rows; a hand
// with megabytes of chat in its text ends its batch.
inline constexpr std::size_t kHandScanBatchRows = 64;
inline constexpr std::size_t kHandScanBatchBytes = std::size_t{1} << 20;
// What one run of the scan's pipeline reads before it stops reading and
// drains; the next run goes on with the same statement. A step of the
// pipeline cannot wait for room without holding a worker thread, so the
// runs are what bound the hands in flight: never more than this and the one
// row that passes it, each held as its text, then as a decoded hand and the
// caller's answer for it. A run of ordinary hands is dozens of batches,
// and the pause between two runs costs about one batch's decoding.
inline constexpr std::size_t kHandScanRunBytes = std::size_t{16} << 20;

namespace detail {

// The batches one scan has in flight. The pipeline's steps pass them on as
// plain pointers and this owns them: when a step throws, oneTBB cancels the
// pipeline and drops the tokens still waiting at a serial step without
// destroying them, so a token that owned its batch would leak it. However
// the scan ends, its batches go with it.
// The mutex is the scan's own: its steps take it under the database lock,
// and take nothing while they hold it.
template <class Batch>
class BatchesInFlight {
 public:
  // A new empty batch, held here until `drop`.
  Batch& add() {
    auto batch = std::make_unique<Batch>();
    Batch& added = *batch;
    std::lock_guard<std::mutex> guard(mutex_);
    batches_.push_back(std::move(batch));
    return added;
  }

  // Frees a batch whose hands are all taken (outside the lock).
  void drop(const Batch& batch) {
    std::unique_ptr<Batch> dropped;
    std::lock_guard<std::mutex> guard(mutex_);
    const auto it =
        std::find_if(batches_.begin(), batches_.end(),
                     [&](const std::unique_ptr<Batch>& held) { return held.get() == &batch; });
    dropped = std::move(*it);
    *it = std::move(batches_.back());
    batches_.pop_back();
  }

 private:
  std::mutex mutex_;
  std::vector<std::unique_ptr<Batch>> batches_;  // guarded by mutex_
};

}  // namespace detail

// Reads the query's hands in order. `examine(const ImportedHand&)` runs on the
// worker threads, several hands side by side, and returns what the caller
// wants of one hand (any movable value); `take(ImportedHand&, Found&)` then
// runs for each hand in list order, one at a time, and may stop the scan with
// an error of its own. An exception either throws (a failed allocation) ends
// the scan too, and reaches the caller as it was thrown once every batch is
// freed.
template <class Examine, class Take>
Status scan_imported_hands(Database& database, const HandScanQuery& query, Examine&& examine,
                           Take&& take) {
  using hand_history::ImportedHand;
  using Found = std::decay_t<std::invoke_result_t<Examine&, const ImportedHand&>>;
  struct Batch {
    HandRowBatch rows;
    std::vector<ImportedHand> hands;  // decoded, up to the first failure
    std::vector<Found> found;         // examine()'s answer for each of them
    std::optional<Error> failure;     // the row after them that ended the scan
  };
  return database.with_connection([&](sqlite3* connection) -> Status {
    VX_TRY(Statement statement, Statement::prepare(connection, query.sql));
    VX_CHECK(statement.bind_all(query.values));
    bool more_rows = true;
    std::size_t run_bytes = 0;  // read in the current run
    std::atomic<bool> stopped{false};
    Status outcome;
    detail::BatchesInFlight<Batch> batches;
    const auto read = [&](tbb::flow_control& control) -> Batch* {
      if (!more_rows || run_bytes >= kHandScanRunBytes || stopped.load(std::memory_order_relaxed)) {
        control.stop();
        return nullptr;
      }
      // The run's last batch ends where the run's room does.
      const std::size_t byte_limit = std::min(kHandScanBatchBytes, kHandScanRunBytes - run_bytes);
      Batch& batch = batches.add();
      more_rows = read_hand_rows(statement, kHandScanBatchRows, byte_limit, batch.rows);
      run_bytes += batch.rows.bytes;
      return &batch;
    };
    const auto decode = [&](Batch* batch) -> Batch* {
      if (stopped.load(std::memory_order_relaxed)) return batch;
      batch->hands.reserve(batch->rows.texts.size());
      batch->found.reserve(batch->rows.texts.size());
      for (std::string& text : batch->rows.texts) {
        auto hand = decode_stored_hand(text);
        if (!hand) {
          batch->failure = std::move(hand).error();
          break;
        }
        std::string().swap(text);
        batch->found.push_back(examine(std::as_const(*hand)));
        batch->hands.push_back(std::move(*hand));
      }
      if (!batch->failure && batch->rows.read_error) batch->failure = batch->rows.read_error;
      return batch;
    };
    const auto take_all = [&](Batch& batch) {
      for (std::size_t i = 0; i < batch.hands.size(); ++i) {
        if (auto taken = take(batch.hands[i], batch.found[i]); !taken) {
          outcome = std::move(taken);
          stopped = true;
          return;
        }
      }
      if (batch.failure) {
        outcome = std::move(*batch.failure);
        stopped = true;
      }
    };
    const auto hand_over = [&](Batch* batch) {
      if (!stopped.load(std::memory_order_relaxed)) take_all(*batch);
      batches.drop(*batch);
    };
    // Isolated: while it waits, this thread (which holds the database lock)
    // runs only the scan's own work, never another task that might want it.
    tbb::this_task_arena::isolate([&] {
      const auto tokens = static_cast<std::size_t>(2 * tbb::this_task_arena::max_concurrency());
      // Each run hands over every batch it read before the next one reads,
      // so the order of the hands and of their errors is the statement's.
      while (more_rows && !stopped.load(std::memory_order_relaxed)) {
        run_bytes = 0;
        tbb::parallel_pipeline(
            tokens,
            tbb::make_filter<void, Batch*>(tbb::filter_mode::serial_in_order, read) &
                tbb::make_filter<Batch*, Batch*>(tbb::filter_mode::parallel, decode) &
                tbb::make_filter<Batch*, void>(tbb::filter_mode::serial_in_order, hand_over));
      }
    });
    return outcome;
  });
}

// The same with nothing examined side by side: `take(ImportedHand&)` gets
// each decoded hand in list order, for callers whose work per hand is light.
template <class Take>
Status for_each_imported_hand(Database& database, const HandScanQuery& query, Take&& take) {
  return scan_imported_hands(
      database, query, [](const hand_history::ImportedHand&) { return std::monostate{}; },
      [&](hand_history::ImportedHand& hand, std::monostate) -> Status {
        take(hand);
        return {};
      });
}

}  // namespace veltraxin::persistence
