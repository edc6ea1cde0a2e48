/*
 * Gives tests a throwaway folder and an SQLite database file inside it, optionally migrated. Tests
 * can use raw-SQL helpers to set up and inspect the data. `folder_` is declared before
 * `database_`, so the folder exists by the time the constructor opens `file()`. Setup failures are
 * reported with EXPECT and do not stop construction.
 */
#include "support/temp_database.h"

#include <gtest/gtest.h>

#include <atomic>
#include <random>

#include "persistence/statement.h"

namespace veltraxin::testing {

TempFolder::TempFolder() {
  static std::atomic<unsigned> counter{0};
  // A random number plus a per-process counter make the folder name distinct across processes and
  // across instances.
  std::random_device entropy;
  path_ = std::filesystem::temp_directory_path() /
          ("veltraxin-test-" + std::to_string(entropy()) + "-" + std::to_string(counter++));
  std::filesystem::create_directories(path_);
}

TempFolder::~TempFolder() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

TempDatabase::TempDatabase(bool migrate) : database_(std::make_shared<persistence::Database>()) {
  auto opened = database_->open(file());
  // EXPECT rather than ASSERT lets the constructor keep going, so a failed open is reported and
  // later steps also report.
  EXPECT_TRUE(opened.ok()) << opened.error().message;
  // Durability is not what these tests check; skipping fsync keeps them fast.
  exec("PRAGMA synchronous = OFF");
  if (migrate) {
    auto migrated = persistence::run_migrations(*database_);
    EXPECT_TRUE(migrated.ok()) << migrated.error().message;
  }
}

Status exec_sql(persistence::Database& database, const std::string& sql) {
  return database.with_connection([&](sqlite3* connection) -> Status {
    char* message = nullptr;
    // SQLite's sqlite3_exec runs every statement in `sql` in order. On failure it may hand back an
    // allocated message, which must be freed with sqlite3_free.
    if (sqlite3_exec(connection, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
      // When SQLite supplies no text, "unknown error" is used instead.
      std::string text = message ? message : "unknown error";
      sqlite3_free(message);
      return make_error(text);
    }
    return {};
  });
}

void TempDatabase::exec(const std::string& sql) {
  Status status = exec_sql(*database_, sql);
  ASSERT_TRUE(status.ok()) << sql << ": " << status.error().message;
}

std::string TempDatabase::scalar(const std::string& sql) {
  auto value = database_->with_connection([&](sqlite3* connection) -> Result<std::string> {
    VX_TRY(auto statement, persistence::Statement::prepare(connection, sql));
    VX_TRY(bool row, statement.step());
    // When the query returns no rows, the result is the marker "<no row>", not an error.
    if (!row) return std::string("<no row>");
    switch (statement.storage_class(0)) {
      case persistence::StorageClass::Null:
        return std::string("NULL");
      case persistence::StorageClass::Integer:
        return std::to_string(*statement.int64(0));
      case persistence::StorageClass::Real:
        // std::to_string prints six decimals, so 0.5 reads "0.500000".
        return std::to_string(*statement.real(0));
      default:
        // Text, and any other storage class, is read through text().
        return statement.text(0);
    }
  });
  EXPECT_TRUE(value.ok()) << sql << ": " << value.error().message;
  // On failure, the test has already been marked failed and an empty string is returned.
  return value.ok() ? *value : std::string();
}

}  // namespace veltraxin::testing
