#include "persistence/db.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <system_error>

#include "core/log.h"

namespace veltraxin::persistence {

namespace {

constexpr const char* kLogTarget = "veltraxin_lib::persistence::db";

// Read-write, create when missing, URI names allowed, and no SQLite mutex:
// the Database lock already serialises every use of the connection.
constexpr int kOpenFlags =
    SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX;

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

void Database::apply_busy_timeout_of_this_thread() {
  sqlite3_busy_timeout(connection_, ResultSaveWait::active() ? result_save_busy_timeout_ms_
                                                             : interactive_busy_timeout_ms_);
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
  rc = sqlite3_exec(connection, "PRAGMA foreign_keys = ON;", nullptr, nullptr, &message);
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
