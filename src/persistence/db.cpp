#include "persistence/db.h"

#include <fcntl.h>
#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <system_error>

#include "core/huge_pages.h"
#include "core/log.h"

namespace veltraxin::persistence {

namespace {

constexpr const char* kLogTarget = "veltraxin_lib::persistence::db";

// Read-write, create when missing, URI names allowed, and no SQLite mutex:
// the Database lock already serialises every use of the connection.
constexpr int kOpenFlags =
    SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX;

// New files get 16 KiB pages. A library row holds hundreds of megabytes of
// text, spread over overflow pages: at 4 KiB a page, SQLite handles over a
// hundred thousand pages per row and writes each on its own. Files made
// with smaller pages keep them (the size only applies to an empty file).
constexpr const char* kConnectionPragmas = "PRAGMA foreign_keys = ON; PRAGMA page_size = 16384;";

// SQLite's memory goes through malloc as it would by default; only the large
// blocks (the record of a library row, as big as the row) are advised onto
// huge pages and faulted in on all threads before SQLite fills them from one.
void prepare_large_block(void* block, std::size_t bytes) {
  if (block == nullptr || bytes < kHugePageAdviceMin) return;
  advise_huge_pages(block, bytes);
  populate_pages_in_parallel(block, bytes);
}
void* sqlite_malloc(int bytes) {
  void* block = std::malloc(static_cast<std::size_t>(bytes));
  prepare_large_block(block, static_cast<std::size_t>(bytes));
  return block;
}
void sqlite_free(void* block) {
  std::free(block);
}
void* sqlite_realloc(void* block, int bytes) {
  void* moved = std::realloc(block, static_cast<std::size_t>(bytes));
  prepare_large_block(moved, static_cast<std::size_t>(bytes));
  return moved;
}
int sqlite_size(void* block) {
  return block == nullptr ? 0 : static_cast<int>(malloc_usable_size(block));
}
int sqlite_roundup(int bytes) {
  return (bytes + 7) & ~7;
}
int sqlite_init(void*) {
  return SQLITE_OK;
}
void sqlite_shutdown(void*) {}

// Must run before SQLite initialises, that is before the first open.
void install_sqlite_memory() {
  static std::once_flag once;
  std::call_once(once, [] {
    static const sqlite3_mem_methods methods{sqlite_malloc,   sqlite_free,    sqlite_realloc,
                                             sqlite_size,     sqlite_roundup, sqlite_init,
                                             sqlite_shutdown, nullptr};
    const int rc = sqlite3_config(SQLITE_CONFIG_MALLOC, &methods);
    if (rc != SQLITE_OK) {
      VX_DEBUG(kLogTarget, "SQLite keeps its own allocator: {}", sqlite3_errstr(rc));
    }
  });
}

std::optional<std::string> non_empty(const EnvLookup& env, const char* name) {
  auto value = env(name);
  if (!value || value->empty()) return std::nullopt;
  return value;
}

}  // namespace

std::optional<std::string> process_env(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

Result<std::filesystem::path> resolve_data_folder(const EnvLookup& env) {
  std::filesystem::path base;
  if (auto appdata = non_empty(env, "APPDATA")) {
    base = *appdata;
  } else if (auto local = non_empty(env, "LOCALAPPDATA")) {
    base = *local;
  } else if (auto xdg = non_empty(env, "XDG_DATA_HOME")) {
    base = *xdg;
  } else if (auto home = non_empty(env, "HOME")) {
    base = std::filesystem::path(*home) / ".local" / "share";
  } else {
    return make_error("Could not find APPDATA directory");
  }
  return base / "Veltraxin";
}

Result<std::filesystem::path> resolve_database_path(const EnvLookup& env) {
  VX_TRY(auto folder, resolve_data_folder(env));
  return folder / "veltraxin.db";
}

Database::~Database() {
  std::lock_guard<std::mutex> guard(mutex_);
  if (connection_ != nullptr) sqlite3_close_v2(connection_);
}

namespace {
// How many ResultSaveWait guards are alive on this thread.
thread_local int result_save_depth = 0;
}  // namespace

ResultSaveWait::ResultSaveWait() {
  ++result_save_depth;
}

ResultSaveWait::~ResultSaveWait() {
  --result_save_depth;
}

bool ResultSaveWait::active() {
  return result_save_depth > 0;
}

void Database::set_busy_timeouts(int interactive_ms, int result_save_ms) {
  std::lock_guard<std::mutex> guard(mutex_);
  interactive_busy_timeout_ms_ = interactive_ms;
  result_save_busy_timeout_ms_ = result_save_ms;
}

bool failed_on_lock(sqlite3* connection) {
  const int code = sqlite3_errcode(connection) & 0xff;
  return code == SQLITE_BUSY || code == SQLITE_LOCKED;
}

bool is_lock_error(const Error& error) {
  const std::string_view text = error.message;
  return text == sqlite3_errstr(SQLITE_BUSY) || text.starts_with(sqlite3_errstr(SQLITE_LOCKED));
}

bool Database::is_open() const {
  std::lock_guard<std::mutex> guard(mutex_);
  return connection_ != nullptr;
}

Status create_private_folder(const std::filesystem::path& folder) {
  std::error_code ec;
  if (folder.empty() || std::filesystem::is_directory(folder, ec)) return {};
  if (folder.has_parent_path()) {
    std::filesystem::create_directories(folder.parent_path(), ec);
    if (ec) return make_error(ec.message());
  }
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
    return make_error(std::error_code(errno, std::generic_category()).message());
  }
  if (!std::filesystem::is_directory(folder, ec)) {
    return make_error(std::error_code(ENOTDIR, std::generic_category()).message());
  }
  return {};
}

namespace {

// The file holds the user's studies and solves: a new one is made readable by
// the user only before SQLite first opens it (its journals copy the mode).
Status create_private_file(const std::filesystem::path& file) {
  int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd >= 0) {
    ::close(fd);
    return {};
  }
  if (errno == EEXIST) return {};
  return make_error(std::error_code(errno, std::generic_category()).message());
}

}  // namespace

Status Database::open(const std::filesystem::path& path) {
  VX_CHECK(create_private_folder(path.parent_path()));
  VX_CHECK(create_private_file(path));

  install_sqlite_memory();
  sqlite3* connection = nullptr;
  int rc = sqlite3_open_v2(path.string().c_str(), &connection, kOpenFlags, nullptr);
  if (rc != SQLITE_OK) {
    std::string message = connection ? sqlite3_errmsg(connection) : sqlite3_errstr(rc);
    sqlite3_close_v2(connection);
    return make_error(std::move(message));
  }
  sqlite3_extended_result_codes(connection, 1);
  sqlite3_busy_timeout(connection, kBusyTimeoutMs);

  char* message = nullptr;
  rc = sqlite3_exec(connection, kConnectionPragmas, nullptr, nullptr, &message);
  if (rc != SQLITE_OK) {
    std::string reason = message ? message : sqlite3_errmsg(connection);
    sqlite3_free(message);
    sqlite3_close_v2(connection);
    return make_error(std::move(reason));
  }

  {
    std::lock_guard<std::mutex> guard(mutex_);
    if (connection_ != nullptr) sqlite3_close_v2(connection_);
    connection_ = connection;
  }
  VX_INFO(kLogTarget, "Database opened at: {}", path.string());
  return {};
}

DatabaseHandle init_database(const EnvLookup& env) {
  auto database = std::make_shared<Database>();
  auto path = resolve_database_path(env);
  Status opened = path.ok() ? database->open(*path) : Status(path.error());
  if (!opened.ok()) VX_ERROR(kLogTarget, "Failed to open database: {}", opened.error().message);
  return database;
}

}  // namespace veltraxin::persistence
