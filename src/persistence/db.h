#pragma once
// The application's one SQLite connection and the schema it keeps.
//
// `Database` is shared by reference count between the command handlers and the
// worker threads. Its mutex guards the optional connection: every store
// operation takes it for all of its statements, and it is a leaf in the
// application's lock order (no other lock is taken while it is held, but for
// a hand scan's own, which guards only its batches and takes nothing). The
// connection is opened without SQLite's own mutex, so nothing may touch it
// without holding this lock.

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <type_traits>
#include <utility>

#include "core/result.h"

namespace veltraxin::persistence {

inline constexpr std::string_view kDatabaseNotInitialized = "Database not initialized";

// How long an interactive statement waits for a file locked by another
// process (a `serve` and a `call` sharing one data folder) before it fails.
inline constexpr int kBusyTimeoutMs = 5000;

// How long a result save waits instead: a finished solve's row and library
// record, an analysis result, or a batch of imported or captured hands. Those
// cost minutes of work, or hands, that cannot be asked for again, so a save
// queues behind other processes' writes rather than give up after the
// interactive wait.
inline constexpr int kResultSaveBusyTimeoutMs = 60'000;

// A result save does not wait that long holding the connection, which every
// command of this process needs: it tries with this short wait, lets the
// connection go for the pause, and tries again until its wait is used up.
inline constexpr int kResultSaveTryBusyTimeoutMs = 100;
inline constexpr std::chrono::milliseconds kResultSaveRetryPause{20};

// Whether the last call on `connection` failed because another connection
// holds the lock it needed (SQLITE_BUSY or SQLITE_LOCKED).
bool failed_on_lock(sqlite3* connection);

// Whether an error is SQLite's own for such a lock ("database is locked",
// "database table is locked"), for a caller that only has the error left:
// trying again later may succeed where trying again at once would not.
bool is_lock_error(const Error& error);

// Marks the database operations the constructing thread runs until the guard
// ends as parts of one result save: each waits up to the result-save timeout
// for a file another process holds, in short tries that leave the connection
// to this process's other threads in between (Database::with_connection),
// where interactive work keeps the short wait. Other threads sharing the
// connection keep their own wait. Guards nest.
// A save that needs several statements to be atomic must open its transaction
// with BEGIN IMMEDIATE: a deferred transaction that read first and then
// writes gets SQLITE_BUSY at once, without any wait, when another connection
// is already writing.
class ResultSaveWait {
 public:
  ResultSaveWait();
  ~ResultSaveWait();
  ResultSaveWait(const ResultSaveWait&) = delete;
  ResultSaveWait& operator=(const ResultSaveWait&) = delete;

  // True while a guard is alive on the calling thread.
  static bool active();
};

class Database {
 public:
  Database() = default;
  ~Database();
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  // Opens (creating when missing) the file at `path`, creating its folder, and
  // installs the connection, closing any connection held before. A folder or
  // file made here is readable by the user only.
  Status open(const std::filesystem::path& path);

  bool is_open() const;

  // Runs `operation(sqlite3*)` under the lock. Without a connection it answers
  // "Database not initialized" and the operation does not run. Interactive
  // work waits for another process's lock inside SQLite, up to the
  // interactive wait. Inside a ResultSaveWait the operation runs in short
  // tries instead, the lock released between them, until it gets past the
  // other process or the result-save wait is used up; such an operation must
  // leave nothing behind when it fails on the lock (one statement, or a
  // transaction it has rolled back) and return right after that failure.
  template <class Operation>
  auto with_connection(Operation&& operation) -> std::invoke_result_t<Operation, sqlite3*> {
    if (!ResultSaveWait::active()) {
      std::lock_guard<std::mutex> guard(mutex_);
      if (connection_ == nullptr) return make_error(std::string(kDatabaseNotInitialized));
      sqlite3_busy_timeout(connection_, interactive_busy_timeout_ms_);
      return operation(connection_);
    }
    return with_connection_in_short_tries(
        std::forward<Operation>(operation),
        [](const auto&, sqlite3* connection) { return failed_on_lock(connection); });
  }

  // Runs `operation(sqlite3*)` in the short tries of a result save, whether
  // or not a ResultSaveWait is alive: each try waits at most
  // kResultSaveTryBusyTimeoutMs inside SQLite, and when
  // `lock_refused(outcome, connection)` says the try failed on another
  // process's lock, the lock is let go for kResultSaveRetryPause and the
  // operation runs again, until the result-save wait is used up. The same
  // rule holds for the operation: a try that fails on the lock leaves
  // nothing behind. For an operation that cleans up after itself (a rolled
  // back transaction) the connection's last error no longer tells, so it
  // says through its outcome.
  template <class Operation, class LockRefused>
  auto with_connection_in_short_tries(Operation&& operation, LockRefused&& lock_refused)
      -> std::invoke_result_t<Operation, sqlite3*> {
    std::optional<std::chrono::steady_clock::time_point> give_up;
    for (;;) {
      {
        std::lock_guard<std::mutex> guard(mutex_);
        if (connection_ == nullptr) return make_error(std::string(kDatabaseNotInitialized));
        const auto now = std::chrono::steady_clock::now();
        if (!give_up) give_up = now + std::chrono::milliseconds(result_save_busy_timeout_ms_);
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*give_up - now);
        sqlite3_busy_timeout(connection_, static_cast<int>(std::clamp<std::int64_t>(
                                              left.count(), 0, kResultSaveTryBusyTimeoutMs)));
        auto outcome = operation(connection_);
        if (outcome.ok() || !lock_refused(std::as_const(outcome), connection_) ||
            std::chrono::steady_clock::now() >= *give_up) {
          return outcome;
        }
      }
      std::this_thread::sleep_for(kResultSaveRetryPause);
    }
  }

  // Replaces the two waits (kBusyTimeoutMs, kResultSaveBusyTimeoutMs), so that
  // tests can show the difference between them in milliseconds.
  void set_busy_timeouts(int interactive_ms, int result_save_ms);

 private:
  mutable std::mutex mutex_;
  sqlite3* connection_ = nullptr;  // guarded by mutex_
  // The connection is shared by every thread, so its busy timeout is set from
  // these at the start of each operation (and each try of a result save),
  // under mutex_.
  int interactive_busy_timeout_ms_ = kBusyTimeoutMs;            // guarded by mutex_
  int result_save_busy_timeout_ms_ = kResultSaveBusyTimeoutMs;  // guarded by mutex_
};

using DatabaseHandle = std::shared_ptr<Database>;

// Looks an environment variable up; none when it is unset.
using EnvLookup = std::function<std::optional<std::string>(const char* name)>;
std::optional<std::string> process_env(const char* name);

// The product's data folder ("Veltraxin" under the user's application-data
// folder): `APPDATA`, else `LOCALAPPDATA`, else `XDG_DATA_HOME`, else
// `$HOME/.local/share`. An empty value counts as unset, so that the folder is
// never made relative to whatever the working directory happens to be.
Result<std::filesystem::path> resolve_data_folder(const EnvLookup& env = process_env);

// Creates `folder` readable by the user only (0700), with any missing parents
// left to the usual mode; an existing folder is left as it is.
Status create_private_folder(const std::filesystem::path& folder);

// The database file inside the data folder.
Result<std::filesystem::path> resolve_database_path(const EnvLookup& env = process_env);

// Creates the shared database and opens the file of the data folder. A failure
// is logged with its reason and leaves the database without a connection, so
// every store operation answers "Database not initialized".
DatabaseHandle init_database(const EnvLookup& env = process_env);

// Brings the file's schema up to date under one hold of the lock. The file
// records in `PRAGMA user_version` how many statements of the ordered list it
// has run, and only the ones after that run, inside one immediate transaction
// that also records the new count: processes starting together on one file (a
// `serve` and a `call`) take turns, waiting up to 10 s for each other, and the
// later ones find nothing left to do. A failing statement rolls the whole run
// back. A file from before the count was kept (version 0) runs the whole list
// once; adding a column that already exists is the one failure ignored. A file
// from a newer build (a higher version) is left as it is, with a warning.
Status run_migrations(Database& database);

// The migration statements, in order (exposed so tests can build the schema of
// an older release from a prefix of the list).
const std::vector<std::string_view>& migration_statements();

// Runs the first `count` statements the way the builds before the recorded
// version did: from the start of the list, recording no version. Tests build
// the files of those builds with it.
Status run_migration_prefix(Database& database, std::size_t count);

}  // namespace veltraxin::persistence
