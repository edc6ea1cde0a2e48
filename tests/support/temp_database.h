#pragma once
// A migrated database in a fresh temporary folder, removed when the fixture
// ends. Tests never touch the user's real data folder.

#include <sqlite3.h>

#include <filesystem>
#include <memory>
#include <string>

#include "persistence/db.h"

namespace veltraxin::testing {

class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// Runs raw SQL on `database`, often a second connection to a fixture's file
// standing in for another process; SQLite's error text when it refuses.
Status exec_sql(persistence::Database& database, const std::string& sql);

class TempDatabase {
 public:
  // Opens `veltraxin.db` in a new temporary folder and, unless told not to,
  // runs every migration.
  explicit TempDatabase(bool migrate = true);

  persistence::Database& db() { return *database_; }
  persistence::DatabaseHandle handle() { return database_; }
  std::filesystem::path file() const { return folder_.path() / "veltraxin.db"; }

  // Runs raw SQL (fixture set-up and inspection); fails the test on error.
  void exec(const std::string& sql);
  // The first column of the first row as text ("NULL" for a NULL).
  std::string scalar(const std::string& sql);

 private:
  TempFolder folder_;
  persistence::DatabaseHandle database_;
};

}  // namespace veltraxin::testing
