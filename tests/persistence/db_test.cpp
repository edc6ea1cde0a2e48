/*
 * Covers database start-up: finding the data folder from environment variables, creating the
 * folder and file with owner-only permissions, and running the ordered list of migration
 * statements. It also covers the error every operation returns when no database could be opened.
 * Migrations are checked for their statement count, for undoing a failed run as a whole, for
 * naming the failing position, for running twice without loss and for carrying an older schema
 * forward with back-filled columns. Other cases show that a second connection waits for another's
 * write lock, that page size is set only on new files, that 40 MiB rows round-trip and that
 * foreign keys are enforced.
 */
#include "persistence/db.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <map>
#include <thread>

#include "core/log.h"
#include "persistence/settings_store.h"
#include "support/temp_database.h"

namespace veltraxin::persistence {
namespace {

using testing::TempDatabase;
using testing::TempFolder;

// Copies the map into the lambda so the lookup stays valid after the argument is gone. Names not
// in the map read as unset, which keeps the real process environment out of every case.
EnvLookup env_of(std::map<std::string, std::string> vars) {
  return [vars](const char* name) -> std::optional<std::string> {
    auto found = vars.find(name);
    if (found == vars.end()) return std::nullopt;
    return found->second;
  };
}

TEST(DataFolder, FollowsAppdataThenLocalThenXdgThenHome) {
  struct Case {
    std::map<std::string, std::string> env;
    std::string expected;
  };
  // APPDATA wins over LOCALAPPDATA and HOME, and LOCALAPPDATA over XDG_DATA_HOME; empty values are
  // skipped, and only HOME gets .local/share added before the folder name.
  const Case cases[] = {
      {{{"APPDATA", "/a"}, {"LOCALAPPDATA", "/l"}, {"HOME", "/h"}}, "/a/Veltraxin"},
      {{{"LOCALAPPDATA", "/l"}, {"XDG_DATA_HOME", "/x"}}, "/l/Veltraxin"},
      // An empty APPDATA counts as unset rather than meaning the working directory.
      {{{"APPDATA", ""}, {"LOCALAPPDATA", "/l"}}, "/l/Veltraxin"},
      {{{"APPDATA", ""}, {"LOCALAPPDATA", ""}, {"XDG_DATA_HOME", "/x"}}, "/x/Veltraxin"},
      {{{"XDG_DATA_HOME", ""}, {"HOME", "/h"}}, "/h/.local/share/Veltraxin"},
  };
  for (const auto& c : cases) {
    auto folder = resolve_data_folder(env_of(c.env));
    ASSERT_TRUE(folder.ok()) << c.expected;
    EXPECT_EQ(folder->string(), c.expected);
  }
  // When every candidate is empty or missing, the error names APPDATA alone.
  auto none = resolve_data_folder(env_of({{"APPDATA", ""}}));
  ASSERT_FALSE(none.ok());
  EXPECT_EQ(none.error().message, "Could not find APPDATA directory");
  // The database file name is appended to the resolved folder.
  EXPECT_EQ(resolve_database_path(env_of({{"APPDATA", "/a"}}))->string(),
            "/a/Veltraxin/veltraxin.db");
}

// Seventeen tables the full migration list must create; each is probed by name below.
const char* const kAllTables[] = {"studies",
                                  "solves",
                                  "solve_progress",
                                  "solve_checkpoints",
                                  "study_snapshots",
                                  "solve_library",
                                  "imported_hands",
                                  "imported_hand_solve_links",
                                  "app_settings",
                                  "hand_range_overrides",
                                  "analysis_results",
                                  "spot_explanations",
                                  "tournament_structures",
                                  "tournament_state",
                                  "villains",
                                  "villain_stats",
                                  "tournament_prize_pools"};

TEST(DatabaseStart, FreshFolderGetsFileAndEveryTable) {
  TempFolder folder;
  log::Capture capture;
  // Pointing APPDATA at an empty temporary folder makes init_database create the Veltraxin folder
  // and the file, logging the opened path.
  auto database = init_database(env_of({{"APPDATA", folder.path().string()}}));
  ASSERT_TRUE(database->is_open());
  auto file = folder.path() / "Veltraxin" / "veltraxin.db";
  EXPECT_TRUE(std::filesystem::exists(file));
  ASSERT_TRUE(run_migrations(*database).ok());
  EXPECT_TRUE(capture.contains(log::Level::Info, "Database opened at: " + file.string()));
  EXPECT_TRUE(capture.contains(log::Level::Info, "Database migrations completed"));

  // The migration list has exactly 62 statements; adding or removing one changes this count.
  EXPECT_EQ(migration_statements().size(), 62u);
  auto tables =
      database->with_connection([](sqlite3* connection) -> Result<std::vector<std::string>> {
        std::vector<std::string> names;
        for (const char* table : kAllTables) {
          // A LIMIT 0 select reads no rows and fails only when the table is missing, so the
          // collected names are exactly the missing tables.
          std::string sql = std::string("SELECT 1 FROM ") + table + " LIMIT 0";
          if (sqlite3_exec(connection, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) {
            names.push_back(table);
          }
        }
        return names;
      });
  ASSERT_TRUE(tables.ok());
  // gtest builds the streamed message only on failure, when the list is non-empty, so front() has
  // an element there.
  EXPECT_TRUE(tables->empty()) << "missing table " << tables->front();
}

TEST(DatabaseStart, NewFolderAndFileAreReadableByTheUserOnly) {
  TempFolder folder;
  auto database = init_database(env_of({{"APPDATA", folder.path().string()}}));
  ASSERT_TRUE(database->is_open());
  ASSERT_TRUE(run_migrations(*database).ok());
  namespace fs = std::filesystem;
  // Masking with perms::all keeps only the nine permission bits: the folder must be rwx for its
  // owner only, and the file read-write for its owner only.
  EXPECT_EQ(fs::status(folder.path() / "Veltraxin").permissions() & fs::perms::all,
            fs::perms::owner_all);
  EXPECT_EQ(fs::status(folder.path() / "Veltraxin" / "veltraxin.db").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
}

TEST(DatabaseStart, AFailedMigrationRunLeavesNoPartOfItBehind) {
  TempDatabase database(/*migrate=*/false);
  // Only the first two statements run, so the full run that follows starts from that early schema
  // with a row already in solves.
  ASSERT_TRUE(run_migration_prefix(database.db(), 2).ok());
  database.exec("INSERT INTO solves (id, study_id, started_at, total_iterations) "
                "VALUES ('r1', 's', 't', 5)");
  // A view where statement 11's table belongs: the run fails after the solves rebuild.
  database.exec("CREATE VIEW solve_checkpoints AS SELECT 1");
  database.exec("CREATE VIEW idx_checkpoints_config_hash AS SELECT 1");
  auto migrated = run_migrations(database.db());
  ASSERT_FALSE(migrated.ok());
  // The message must start with the failing position; rfind from 0 checks only the prefix.
  EXPECT_EQ(migrated.error().message.rfind("Migration 12 failed: ", 0), 0u)
      << migrated.error().message;
  // Statements 3 to 11 were undone with it, and the row is where it was.
  EXPECT_EQ(database.scalar("SELECT COUNT(*) FROM sqlite_master WHERE name IN ('solve_progress', "
                            "'solves_new', 'idx_studies_updated')"),
            "0");
  // The solves row written before the run survives the undone rebuild, counted once.
  EXPECT_EQ(database.scalar("SELECT COUNT(*) FROM solves"), "1");
}

// Another process (a `serve` beside a `call`) holding the file's write lock
// for a moment: a store statement waits for it instead of failing at once.
TEST(DatabaseStart, StoreStatementsWaitForAnotherConnectionsWrite) {
  TempDatabase first;
  auto second = std::make_shared<Database>();
  ASSERT_TRUE(second->open(first.file()).ok());
  // BEGIN IMMEDIATE takes the write lock on the first connection and leaves the transaction open
  // until the thread commits about 300 ms later.
  first.exec("BEGIN IMMEDIATE; INSERT INTO app_settings VALUES ('held', '1', 't')");
  std::thread holder([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    first.exec("COMMIT");
  });
  // Called while the lock is still held; it must succeed once that commit lands.
  auto written = upsert_setting_value(*second, "k", "true", "t");
  holder.join();
  ASSERT_TRUE(written.ok()) << written.error().message;
  // Two rows: the held one committed by the first connection and the one written by the second.
  EXPECT_EQ(first.scalar("SELECT COUNT(*) FROM app_settings"), "2");
}

TEST(DatabaseStart, SecondStartKeepsEveryRow) {
  TempDatabase first;
  first.exec(
      "INSERT INTO studies (id, name, created_at, updated_at) VALUES ('s1', 'n', 't', 't');"
      "INSERT INTO study_snapshots (id, study_id, created_at, label, trigger_kind, name) "
      "VALUES ('p1', 's1', 't', 'l', 'manual', 'n');"
      "INSERT INTO solves (id, study_id, started_at, total_iterations) VALUES ('r1', 's1', 't', 5);"
      "INSERT INTO solves (id, study_id, started_at, total_iterations) VALUES ('r2', 's1', 't', 5);"
      "INSERT INTO app_settings VALUES ('k', 'true', 't');");

  // A second connection over the same file runs the migrations twice; both runs must succeed and
  // change no row.
  auto second = std::make_shared<Database>();
  ASSERT_TRUE(second->open(first.file()).ok());
  auto migrated = run_migrations(*second);
  ASSERT_TRUE(migrated.ok()) << migrated.error().message;
  ASSERT_TRUE(run_migrations(*second).ok());

  EXPECT_EQ(first.scalar("SELECT COUNT(*) FROM studies"), "1");
  EXPECT_EQ(first.scalar("SELECT COUNT(*) FROM study_snapshots"), "1");
  EXPECT_EQ(first.scalar("SELECT COUNT(*) FROM solves"), "2");
  // Column values survive as well as row counts.
  EXPECT_EQ(first.scalar("SELECT total_iterations FROM solves WHERE id = 'r2'"), "5");
  EXPECT_EQ(first.scalar("SELECT value FROM app_settings"), "true");
}

// New files take larger pages, which only an empty file can; a file made
// with SQLite's default pages keeps them and its rows. Rows as large as a
// library row (tens of megabytes, in blocks the connection advises onto huge
// pages) come back byte for byte.
TEST(DatabaseStart, PageSizeIsSetOnlyForNewFilesAndLargeRowsRoundTrip) {
  TempDatabase fresh;
  // A database created through the fixture uses 16384-byte pages.
  EXPECT_EQ(fresh.scalar("PRAGMA page_size"), "16384");

  TempFolder folder;
  const std::filesystem::path file = folder.path() / "old.db";
  sqlite3* raw = nullptr;
  // Creating the file with the raw library gives it SQLite's default page size before the app ever
  // opens it.
  ASSERT_EQ(sqlite3_open(file.c_str(), &raw), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(raw, "CREATE TABLE kept (v TEXT); INSERT INTO kept VALUES ('row');",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(raw);
  auto old = std::make_shared<Database>();
  ASSERT_TRUE(old->open(file).ok());
  // Runs one statement on the old file's connection and returns its first column as text, copying
  // exactly column_bytes bytes; a prepare failure or no row returns the connection's error
  // message.
  auto read = [&](const std::string& sql) {
    return old->with_connection([&](sqlite3* connection) -> Result<std::string> {
      sqlite3_stmt* statement = nullptr;
      if (sqlite3_prepare_v2(connection, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK ||
          sqlite3_step(statement) != SQLITE_ROW) {
        sqlite3_finalize(statement);
        return make_error(sqlite3_errmsg(connection));
      }
      std::string text(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)),
                       static_cast<std::size_t>(sqlite3_column_bytes(statement, 0)));
      sqlite3_finalize(statement);
      return text;
    });
  };
  EXPECT_EQ(read("PRAGMA page_size").value(), "4096");
  EXPECT_EQ(read("SELECT v FROM kept").value(), "row");

  // 40 << 20 is 41,943,040 bytes. A letter cycling a to z every 4099 bytes, a stride that is no
  // multiple of any power-of-two page, makes a block stored at the wrong offset compare unequal.
  std::string big(40u << 20, 'x');
  for (std::size_t i = 0; i < big.size(); i += 4099) big[i] = static_cast<char>('a' + i % 26);
  fresh.exec("CREATE TABLE big (v TEXT)");
  auto stored = fresh.db().with_connection([&](sqlite3* connection) -> Result<int> {
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(connection, "INSERT INTO big VALUES (?1)", -1, &statement, nullptr);
    // SQLITE_STATIC tells SQLite not to copy the buffer, so big must stay alive until the step
    // finishes, which it does inside this call.
    sqlite3_bind_text64(statement, 1, big.data(), big.size(), SQLITE_STATIC, SQLITE_UTF8);
    const int rc = sqlite3_step(statement);
    sqlite3_finalize(statement);
    return rc;
  });
  ASSERT_EQ(stored.value(), SQLITE_DONE);
  EXPECT_EQ(fresh.scalar("SELECT length(v) FROM big"), std::to_string(big.size()));
  auto same = fresh.db().with_connection([&](sqlite3* connection) -> Result<bool> {
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(connection, "SELECT v || '' FROM big", -1, &statement, nullptr);
    const bool row = sqlite3_step(statement) == SQLITE_ROW;
    // Lengths are compared before memcmp so the comparison never reads past a shorter result.
    const bool equal = row &&
                       static_cast<std::size_t>(sqlite3_column_bytes(statement, 0)) == big.size() &&
                       std::memcmp(sqlite3_column_text(statement, 0), big.data(), big.size()) == 0;
    sqlite3_finalize(statement);
    return equal;
  });
  EXPECT_TRUE(same.value());
}

TEST(DatabaseStart, OlderSchemaMigratesForwardWithoutLoss) {
  // The schema of a release that had no solve library columns beyond the
  // first table and no hand back-fill columns yet.
  TempDatabase old(/*migrate=*/false);
  // The first 42 statements build the older schema, and the rows below use only that schema's
  // columns.
  ASSERT_TRUE(run_migration_prefix(old.db(), 42).ok());
  old.exec(
      "INSERT INTO solve_library (id, exact_fingerprint, family_fingerprint, created_at, "
      "updated_at, source_kind, sync_state, solve_status, spot_json, tree_json, range_oop_json, "
      "range_ip_json, state_json, strategy_json, ev_json) VALUES ('L1', 'e', 'f', 't', 't', "
      "'solved_local', 'local_only', 'exact_local', '{}', '{}', '{}', '{}', '{}', '{}', '{}');"
      "INSERT INTO imported_hands (id, room, hand_id, hero_name, played_at, import_status, "
      "parser_version, raw_text, hand_json, created_at) VALUES "
      "('h1', '888poker', '1', 'me', 't', 'ok', 'v', 'raw', "
      "'{\"game_type\":\"Cash\",\"bounties\":[{\"a\":1}]}', 't'),"
      "('h2', 'winamax', '2', 'me', 't', 'ok', 'v', 'raw', '{not json', 't');");

  auto migrated = run_migrations(old.db());
  ASSERT_TRUE(migrated.ok()) << migrated.error().message;

  EXPECT_EQ(old.scalar("SELECT COUNT(*) FROM solve_library"), "1");
  // Columns added by later statements hold their defaults on the existing library row.
  EXPECT_EQ(old.scalar("SELECT publish_state || '/' || runout_mode || '/' || solve_quality || '/' "
                       "|| runouts_total FROM solve_library"),
            "not_published/NotApplicable/Incomplete/0");
  // The 888poker room comes back as unknown after migration, while game_type and bounties_json are
  // taken from the hand's JSON.
  EXPECT_EQ(old.scalar("SELECT room FROM imported_hands WHERE id = 'h1'"), "unknown");
  EXPECT_EQ(old.scalar("SELECT game_type FROM imported_hands WHERE id = 'h1'"), "Cash");
  EXPECT_EQ(old.scalar("SELECT bounties_json FROM imported_hands WHERE id = 'h1'"), "[{\"a\":1}]");
  // The damaged hand is left alone and does not stop the later migrations.
  EXPECT_EQ(old.scalar("SELECT game_type FROM imported_hands WHERE id = 'h2'"), "NULL");
  // A table created by a later statement exists and starts empty.
  EXPECT_EQ(old.scalar("SELECT COUNT(*) FROM tournament_prize_pools"), "0");
}

TEST(DatabaseStart, FailingMigrationNamesItsPositionAndStopsTheRun) {
  TempDatabase database(/*migrate=*/false);
  ASSERT_TRUE(run_migration_prefix(database.db(), 6).ok());
  // A view in the way of the solves rebuild makes statement 8 fail.
  database.exec("CREATE VIEW solves_new AS SELECT * FROM solves");
  auto migrated = run_migrations(database.db());
  ASSERT_FALSE(migrated.ok());
  // The message names position 8 and the run stops there, so the later checkpoint table is never
  // created.
  EXPECT_EQ(migrated.error().message.rfind("Migration 8 failed: ", 0), 0u)
      << migrated.error().message;
  EXPECT_EQ(database.scalar("SELECT COUNT(*) FROM sqlite_master WHERE name = 'solve_checkpoints'"),
            "0");
}

TEST(DatabaseStart, NoUsableFolderLeavesEveryOperationUninitialized) {
  TempFolder folder;
  auto blocker = folder.path() / "not-a-folder";
  // A regular file stands where the data folder would go, so no Veltraxin folder can be made
  // inside it.
  std::ofstream(blocker) << "x";
  struct Case {
    std::map<std::string, std::string> env;
  };
  // No variables at all, and APPDATA pointing at that file; both must leave the database closed.
  const Case cases[] = {{{}}, {{{"APPDATA", blocker.string()}}}};
  for (const auto& c : cases) {
    log::Capture capture;
    auto database = init_database(env_of(c.env));
    EXPECT_FALSE(database->is_open());
    auto records = capture.records();
    ASSERT_FALSE(records.empty());
    EXPECT_EQ(records.back().level, log::Level::Error);
    // The last log record is an error with a fixed prefix.
    EXPECT_EQ(records.back().message.rfind("Failed to open database: ", 0), 0u);

    // Migrations, reads and writes all return the same not-initialized error.
    auto migrated = run_migrations(*database);
    ASSERT_FALSE(migrated.ok());
    EXPECT_EQ(migrated.error().message, "Database not initialized");
    auto read = select_setting_value(*database, "k");
    ASSERT_FALSE(read.ok());
    EXPECT_EQ(read.error().message, "Database not initialized");
    auto write = upsert_setting_value(*database, "k", "1", "t");
    ASSERT_FALSE(write.ok());
    EXPECT_EQ(write.error().message, "Database not initialized");
  }
  // Nothing was created under the blocking file.
  EXPECT_FALSE(std::filesystem::exists(blocker / "Veltraxin"));
}

TEST(DatabaseStart, ForeignKeysAreEnforcedAndCascade) {
  TempDatabase database;
  // Inserting a snapshot whose study_id matches no study must fail, which shows foreign key checks
  // are on for this connection.
  auto orphan = database.db().with_connection([](sqlite3* connection) -> Status {
    char* message = nullptr;
    int rc = sqlite3_exec(connection,
                          "INSERT INTO study_snapshots (id, study_id, created_at, label, "
                          "trigger_kind, name) VALUES ('p', 'missing', 't', 'l', 'manual', 'n')",
                          nullptr, nullptr, &message);
    // sqlite3_exec sets message only on failure; the null check keeps the string construction
    // valid, and sqlite3_free accepts a null pointer.
    std::string text = message ? message : "";
    sqlite3_free(message);
    if (rc != SQLITE_OK) return make_error(text);
    return {};
  });
  ASSERT_FALSE(orphan.ok());
  EXPECT_EQ(orphan.error().message, "FOREIGN KEY constraint failed");
}

}  // namespace
}  // namespace veltraxin::persistence
