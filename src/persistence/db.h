#pragma once
// The application's one SQLite connection and the schema it keeps.
//
// `Database` is shared by reference count between the command handlers and the
// worker threads. Its mutex guards the optional connection: every store
// operation takes it for all of its statements, and it is a leaf in the
// application's lock order (no other lock is taken while it is held). The
// connection is opened without SQLite's own mutex, so nothing may touch it
// without holding this lock.

#include <sqlite3.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include "core/result.h"

namespace veltraxin::persistence {

inline constexpr std::string_view kDatabaseNotInitialized = "Database not initialized";

// How long a statement waits for a file locked by another process (a `serve`
// and a `call` sharing one data folder) before it fails.
inline constexpr int kBusyTimeoutMs = 5000;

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
  // "Database not initialized" and the operation does not run.
  template <class Operation>
  auto with_connection(Operation&& operation) -> std::invoke_result_t<Operation, sqlite3*> {
    std::lock_guard<std::mutex> guard(mutex_);
    if (connection_ == nullptr) return make_error(std::string(kDatabaseNotInitialized));
    return operation(connection_);
  }

 private:
  mutable std::mutex mutex_;
  sqlite3* connection_ = nullptr;  // guarded by mutex_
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

// Runs the ordered migration list under one hold of the lock, inside one
// immediate transaction: processes starting together on one file (a `serve`
// and a `call`) run the list one after another, waiting up to 10 s for each
// other, and a failing statement rolls the whole run back. Every statement is
// written to be harmless when run again, so the whole list runs at each start;
// adding a column that already exists is the one failure ignored.
Status run_migrations(Database& database);

// The migration statements, in order (exposed so tests can build the schema of
// an older release from a prefix of the list).
const std::vector<std::string_view>& migration_statements();

// Runs the first `count` statements only; `run_migrations` runs them all.
Status run_migration_prefix(Database& database, std::size_t count);

}  // namespace veltraxin::persistence
