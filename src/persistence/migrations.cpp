// The schema, as the ordered list of statements that builds it. A file records
// how many of them it has run, and each start runs only the ones after that,
// as one transaction. Files from builds that kept no count run the whole list
// once more, so every statement stays harmless when run again: CREATE ... IF
// NOT EXISTS and DROP ... IF EXISTS make the tables and indexes idempotent,
// and an ADD COLUMN over an existing column fails with "duplicate column
// name", which the runner ignores. New schema changes are appended; a
// statement once shipped is never edited or moved, since a file's count names
// the statements it has run by their place in the list.

#include <fmt/format.h>

#include <string>
#include <vector>

#include "core/log.h"
#include "persistence/db.h"

namespace veltraxin::persistence {

namespace {

constexpr const char* kLogTarget = "veltraxin_lib::persistence::db";

const std::vector<std::string_view> kMigrations = {
    // 1
    R"(CREATE TABLE IF NOT EXISTS studies (
        id TEXT PRIMARY KEY,
        name TEXT NOT NULL,
        created_at TEXT NOT NULL,
        updated_at TEXT NOT NULL,
        tags TEXT DEFAULT '[]',
        spot_json TEXT,
        tree_json TEXT,
        range_oop_json TEXT,
        range_ip_json TEXT,
        is_solved INTEGER DEFAULT 0,
        solve_metadata_json TEXT
    ))",
    // 2
    R"(CREATE TABLE IF NOT EXISTS solves (
        id TEXT PRIMARY KEY,
        study_id TEXT NOT NULL,
        started_at TEXT NOT NULL,
        completed_at TEXT,
        iterations_completed INTEGER DEFAULT 0,
        total_iterations INTEGER NOT NULL,
        exploitability REAL,
        elapsed_ms INTEGER DEFAULT 0,
        state_json TEXT,
        config_json TEXT
    ))",
    // 3
    R"(CREATE TABLE IF NOT EXISTS solve_progress (
        id INTEGER PRIMARY KEY AUTOINCREMENT,
        solve_id TEXT NOT NULL,
        iteration INTEGER NOT NULL,
        regret_blob TEXT,
        strategy_blob TEXT,
        created_at TEXT NOT NULL,
        FOREIGN KEY (solve_id) REFERENCES solves(id)
    ))",
    // 4
    "CREATE INDEX IF NOT EXISTS idx_studies_updated ON studies(updated_at DESC)",
    // 5
    "CREATE INDEX IF NOT EXISTS idx_studies_tags ON studies(tags)",
    // 6
    "CREATE INDEX IF NOT EXISTS idx_solves_study_id ON solves(study_id)",
    // 7: solves is rebuilt by copying its rows by position into a fresh table.
    R"(CREATE TABLE IF NOT EXISTS solves_new (
        id TEXT PRIMARY KEY,
        study_id TEXT NOT NULL,
        started_at TEXT NOT NULL,
        completed_at TEXT,
        iterations_completed INTEGER DEFAULT 0,
        total_iterations INTEGER NOT NULL,
        exploitability REAL,
        elapsed_ms INTEGER DEFAULT 0,
        state_json TEXT,
        config_json TEXT
    ))",
    // 8
    "INSERT OR IGNORE INTO solves_new SELECT * FROM solves",
    // 9
    "DROP TABLE IF EXISTS solves",
    // 10
    "ALTER TABLE solves_new RENAME TO solves",
    // 11
    R"(CREATE TABLE IF NOT EXISTS solve_checkpoints (
        id TEXT PRIMARY KEY,
        solve_id TEXT NOT NULL,
        config_hash TEXT NOT NULL,
        iteration INTEGER NOT NULL,
        regret_data BLOB NOT NULL,
        cumulative_data BLOB NOT NULL,
        cumulative_weight REAL NOT NULL,
        created_at TEXT NOT NULL
    ))",
    // 12
    "CREATE INDEX IF NOT EXISTS idx_checkpoints_config_hash ON solve_checkpoints(config_hash, "
    "created_at DESC)",
    // 13
    R"(CREATE TABLE IF NOT EXISTS study_snapshots (
        id TEXT PRIMARY KEY,
        study_id TEXT NOT NULL,
        created_at TEXT NOT NULL,
        label TEXT NOT NULL,
        trigger_kind TEXT NOT NULL,
        name TEXT NOT NULL,
        tags TEXT NOT NULL DEFAULT '[]',
        spot_json TEXT,
        tree_json TEXT,
        range_oop_json TEXT,
        range_ip_json TEXT,
        is_solved INTEGER NOT NULL DEFAULT 0,
        solve_metadata_json TEXT,
        FOREIGN KEY (study_id) REFERENCES studies(id) ON DELETE CASCADE
    ))",
    // 14
    "CREATE INDEX IF NOT EXISTS idx_snapshots_study_id ON study_snapshots(study_id, created_at "
    "DESC)",
    // 15
    R"(CREATE TABLE IF NOT EXISTS solve_library (
        id TEXT PRIMARY KEY,
        exact_fingerprint TEXT NOT NULL UNIQUE,
        family_fingerprint TEXT NOT NULL,
        study_id TEXT,
        study_name TEXT,
        created_at TEXT NOT NULL,
        updated_at TEXT NOT NULL,
        source_kind TEXT NOT NULL,
        sync_state TEXT NOT NULL,
        solve_status TEXT NOT NULL,
        tags TEXT NOT NULL DEFAULT '[]',
        spot_json TEXT NOT NULL,
        tree_json TEXT NOT NULL,
        range_oop_json TEXT NOT NULL,
        range_ip_json TEXT NOT NULL,
        state_json TEXT NOT NULL,
        strategy_json TEXT NOT NULL,
        ev_json TEXT NOT NULL,
        final_exploitability REAL,
        is_true_exploitability INTEGER NOT NULL DEFAULT 0,
        exploitability_label TEXT NOT NULL DEFAULT 'Conv. proxy (avg regret)',
        iterations_completed INTEGER NOT NULL DEFAULT 0,
        total_iterations INTEGER NOT NULL DEFAULT 0,
        elapsed_ms INTEGER NOT NULL DEFAULT 0,
        tree_node_count INTEGER NOT NULL DEFAULT 0,
        tree_terminal_count INTEGER NOT NULL DEFAULT 0,
        oop_combo_count INTEGER NOT NULL DEFAULT 0,
        ip_combo_count INTEGER NOT NULL DEFAULT 0,
        last_error TEXT
    ))",
    // 16
    "CREATE INDEX IF NOT EXISTS idx_solve_library_family ON solve_library(family_fingerprint, "
    "updated_at DESC)",
    // 17 - 27
    "ALTER TABLE solve_library ADD COLUMN remote_id TEXT",
    "ALTER TABLE solve_library ADD COLUMN publish_state TEXT NOT NULL DEFAULT 'not_published'",
    "ALTER TABLE solve_library ADD COLUMN published_lab_slug TEXT",
    "ALTER TABLE solve_library ADD COLUMN last_synced_at TEXT",
    "ALTER TABLE solve_library ADD COLUMN last_published_at TEXT",
    "ALTER TABLE solve_library ADD COLUMN last_sync_error TEXT",
    "ALTER TABLE solve_library ADD COLUMN runout_mode TEXT NOT NULL DEFAULT 'NotApplicable'",
    "ALTER TABLE solve_library ADD COLUMN runouts_total INTEGER NOT NULL DEFAULT 0",
    "ALTER TABLE solve_library ADD COLUMN runouts_used INTEGER NOT NULL DEFAULT 0",
    "ALTER TABLE solve_library ADD COLUMN runout_warning TEXT",
    "ALTER TABLE solve_library ADD COLUMN solve_quality TEXT NOT NULL DEFAULT 'Incomplete'",
    // 28
    "CREATE INDEX IF NOT EXISTS idx_solve_library_quality ON solve_library(solve_quality, "
    "updated_at DESC)",
    // 29
    "CREATE INDEX IF NOT EXISTS idx_solve_library_runout_mode ON solve_library(runout_mode, "
    "updated_at DESC)",
    // 30
    R"(CREATE TABLE IF NOT EXISTS imported_hands (
        id TEXT PRIMARY KEY,
        room TEXT NOT NULL,
        hand_id TEXT NOT NULL,
        hero_name TEXT NOT NULL,
        played_at TEXT NOT NULL,
        table_name TEXT,
        import_status TEXT NOT NULL,
        parser_version TEXT NOT NULL,
        raw_text TEXT NOT NULL,
        hand_json TEXT NOT NULL,
        parse_warnings_json TEXT NOT NULL DEFAULT '[]',
        created_at TEXT NOT NULL
    ))",
    // 31
    "CREATE UNIQUE INDEX IF NOT EXISTS idx_imported_hands_room_hand_id ON imported_hands(room, "
    "hand_id)",
    // 32
    "CREATE INDEX IF NOT EXISTS idx_imported_hands_played_at ON imported_hands(played_at DESC)",
    // 33
    R"(CREATE TABLE IF NOT EXISTS imported_hand_solve_links (
        id TEXT PRIMARY KEY,
        imported_hand_id TEXT NOT NULL,
        step_index INTEGER NOT NULL,
        solve_id TEXT NOT NULL,
        library_record_id TEXT,
        linked_at TEXT NOT NULL,
        FOREIGN KEY (imported_hand_id) REFERENCES imported_hands(id) ON DELETE CASCADE
    ))",
    // 34
    "CREATE UNIQUE INDEX IF NOT EXISTS idx_imported_hand_solve_links_unique ON "
    "imported_hand_solve_links(imported_hand_id, step_index, solve_id)",
    // 35: rooms no longer parsed are folded into "unknown".
    "UPDATE imported_hands SET room = 'unknown' WHERE room IN ('888poker', 'partypoker')",
    // 36
    R"(CREATE TABLE IF NOT EXISTS app_settings (
        key TEXT PRIMARY KEY,
        value TEXT NOT NULL,
        updated_at TEXT NOT NULL
    ))",
    // 37
    R"(CREATE TABLE IF NOT EXISTS hand_range_overrides (
        imported_hand_id TEXT NOT NULL,
        decision_index INTEGER NOT NULL,
        villain_position TEXT,
        range_json TEXT NOT NULL,
        updated_at TEXT NOT NULL,
        PRIMARY KEY (imported_hand_id, decision_index),
        FOREIGN KEY (imported_hand_id) REFERENCES imported_hands(id) ON DELETE CASCADE
    ))",
    // 38
    "CREATE INDEX IF NOT EXISTS idx_hand_range_overrides_hand ON "
    "hand_range_overrides(imported_hand_id)",
    // 39
    R"(CREATE TABLE IF NOT EXISTS analysis_results (
        imported_hand_id TEXT PRIMARY KEY,
        kind TEXT NOT NULL,
        status_json TEXT NOT NULL,
        started_at TEXT NOT NULL,
        completed_at TEXT,
        total_decisions INTEGER NOT NULL DEFAULT 0,
        unmatched_decisions INTEGER NOT NULL DEFAULT 0,
        total_ev_loss_mbb_per_100 REAL NOT NULL DEFAULT 0,
        updated_at TEXT NOT NULL,
        FOREIGN KEY (imported_hand_id) REFERENCES imported_hands(id) ON DELETE CASCADE
    ))",
    // 40
    "CREATE INDEX IF NOT EXISTS idx_analysis_results_kind ON analysis_results(kind)",
    // 41
    R"(CREATE TABLE IF NOT EXISTS spot_explanations (
        exact_fingerprint TEXT NOT NULL,
        lang TEXT NOT NULL,
        narrative TEXT NOT NULL,
        citations_json TEXT NOT NULL DEFAULT '[]',
        provider TEXT NOT NULL DEFAULT 'anthropic',
        model TEXT NOT NULL,
        token_count INTEGER NOT NULL DEFAULT 0,
        created_at TEXT NOT NULL,
        PRIMARY KEY (exact_fingerprint, lang)
    ))",
    // 42
    "CREATE INDEX IF NOT EXISTS idx_spot_explanations_created_at ON "
    "spot_explanations(created_at DESC)",
    // 43 - 45
    "ALTER TABLE imported_hands ADD COLUMN game_type TEXT DEFAULT NULL",
    "ALTER TABLE imported_hands ADD COLUMN tournament_id TEXT DEFAULT NULL",
    "ALTER TABLE imported_hands ADD COLUMN tournament_subformat TEXT DEFAULT NULL",
    // 46 - 48
    "CREATE INDEX IF NOT EXISTS idx_imported_hands_game_type ON imported_hands(game_type)",
    "CREATE INDEX IF NOT EXISTS idx_imported_hands_tournament_id ON imported_hands(tournament_id)",
    "CREATE INDEX IF NOT EXISTS idx_imported_hands_tournament_subformat ON "
    "imported_hands(tournament_subformat)",
    // 49: back-fill from the stored hand. A row whose JSON is damaged is left
    // alone; json_extract over it would fail this statement, and with it every
    // later migration, at every start.
    "UPDATE imported_hands SET game_type = json_extract(hand_json, '$.game_type') "
    "WHERE game_type IS NULL AND json_valid(hand_json)",
    // 50 - 53
    "ALTER TABLE analysis_results ADD COLUMN icm_payload_json TEXT DEFAULT NULL",
    "ALTER TABLE analysis_results ADD COLUMN icm_premium_mbb REAL DEFAULT NULL",
    "ALTER TABLE analysis_results ADD COLUMN bounty_value_usd REAL DEFAULT NULL",
    "ALTER TABLE analysis_results ADD COLUMN icm_confidence_json TEXT DEFAULT NULL",
    // 54
    R"(CREATE TABLE IF NOT EXISTS tournament_structures (
        id INTEGER PRIMARY KEY AUTOINCREMENT,
        site TEXT NOT NULL,
        match_key TEXT NOT NULL,
        display_name TEXT NOT NULL,
        format TEXT NOT NULL,
        buyin_cents INTEGER,
        max_players INTEGER,
        payouts_json TEXT NOT NULL,
        bounty_initial REAL,
        seats_paid INTEGER,
        seat_value REAL,
        source TEXT NOT NULL CHECK (source IN ('builtin', 'user', 'inferred')),
        created_at TEXT NOT NULL,
        UNIQUE(site, match_key)
    ))",
    // 55
    "CREATE INDEX IF NOT EXISTS idx_tournament_structures_match ON tournament_structures(site, "
    "match_key)",
    // 56
    R"(CREATE TABLE IF NOT EXISTS tournament_state (
        tournament_id TEXT PRIMARY KEY,
        structure_id INTEGER REFERENCES tournament_structures(id),
        players_remaining_estimate INTEGER,
        players_remaining_confidence TEXT CHECK (players_remaining_confidence IN ('confirmed', 'inferred', 'stale', 'unknown')),
        avg_stack_outside_table INTEGER,
        avg_stack_confidence TEXT,
        last_observed_at TEXT NOT NULL,
        manual_override_json TEXT,
        created_at TEXT NOT NULL
    ))",
    // 57
    "ALTER TABLE imported_hands ADD COLUMN bounties_json TEXT DEFAULT NULL",
    // 58: as 49, damaged hand JSON is skipped.
    "UPDATE imported_hands SET bounties_json = json_extract(hand_json, '$.bounties') "
    "WHERE bounties_json IS NULL AND json_valid(hand_json)",
    // 59
    R"(CREATE TABLE IF NOT EXISTS villains (
        id INTEGER PRIMARY KEY AUTOINCREMENT,
        site TEXT NOT NULL,
        alias TEXT NOT NULL,
        first_seen TEXT NOT NULL,
        last_seen TEXT NOT NULL,
        hands_observed INTEGER NOT NULL DEFAULT 0,
        is_anonymous INTEGER NOT NULL DEFAULT 0,
        UNIQUE(site, alias)
    ))",
    // 60
    "CREATE INDEX IF NOT EXISTS idx_villain_lookup ON villains(site, alias)",
    // 61
    R"(CREATE TABLE IF NOT EXISTS villain_stats (
        villain_id INTEGER PRIMARY KEY REFERENCES villains(id) ON DELETE CASCADE,
        updated_at TEXT NOT NULL,
        sample_size INTEGER NOT NULL,
        vpip REAL,
        pfr REAL,
        three_bet REAL,
        fold_to_3bet REAL,
        cbet_flop REAL,
        fold_to_cbet REAL,
        aggression_factor REAL,
        by_position_json TEXT,
        by_format_json TEXT
    ))",
    // 62
    R"(CREATE TABLE IF NOT EXISTS tournament_prize_pools (
        lobby_id TEXT PRIMARY KEY,
        prize_pool_cents INTEGER NOT NULL,
        currency TEXT,
        created_at TEXT NOT NULL
    ))",
};

// Runs one statement text with SQLite's batch execution; the engine's message
// on failure.
Status execute_batch(sqlite3* connection, std::string_view sql) {
  std::string text(sql);
  char* message = nullptr;
  int rc = sqlite3_exec(connection, text.c_str(), nullptr, nullptr, &message);
  if (rc == SQLITE_OK) return {};
  std::string reason = message ? message : sqlite3_errmsg(connection);
  sqlite3_free(message);
  return make_error(std::move(reason));
}

// The busy timeout of a migration run: long enough for a dozen processes
// starting together to take their turns, each run lasting milliseconds.
constexpr int kMigrationBusyTimeoutMs = 10'000;

// The file records in its header (PRAGMA user_version) how many statements of
// the list it has run. Builds before the count was kept left it at 0, which
// makes their files run the whole list once more, as they did at every start.
Result<std::size_t> read_schema_version(sqlite3* connection) {
  sqlite3_stmt* statement = nullptr;
  int rc = sqlite3_prepare_v2(connection, "PRAGMA user_version", -1, &statement, nullptr);
  if (rc == SQLITE_OK) rc = sqlite3_step(statement);
  if (rc != SQLITE_ROW) {
    std::string reason = sqlite3_errmsg(connection);
    sqlite3_finalize(statement);
    return make_error(fmt::format("Could not read the database schema version: {}", reason));
  }
  const sqlite3_int64 version = sqlite3_column_int64(statement, 0);
  sqlite3_finalize(statement);
  // The header field is a signed 32-bit integer; a negative one is no count
  // this list ever wrote, and is read as a file that has run nothing.
  return version < 0 ? std::size_t{0} : static_cast<std::size_t>(version);
}

Status run_statements(sqlite3* connection, std::size_t first, std::size_t last) {
  for (std::size_t i = first; i < last; ++i) {
    Status status = execute_batch(connection, kMigrations[i]);
    if (status.ok()) continue;
    if (status.error().message.find("duplicate column name") != std::string::npos) continue;
    return make_error(fmt::format("Migration {} failed: {}", i + 1, status.error().message));
  }
  return {};
}

// A file written by a newer build has statements this one does not know; it
// is used as it is.
void warn_newer_schema(std::size_t version) {
  VX_WARN(kLogTarget,
          "Database schema version {} is newer than this build's {}; its migrations are left "
          "as they are",
          version, kMigrations.size());
}

// Recorded: run the statements after the file's version, then record the new
// one. NotRecorded: run the list from its start and leave the version as it
// is, as the builds before the version did (tests build their files so).
enum class Versioning { Recorded, NotRecorded };

// Statements 7 to 10 rebuild `solves` by copy, drop and rename: two processes
// interleaving them one autocommit statement at a time would each drop the
// table the other had just filled. One immediate transaction makes a whole run
// the unit another process waits for, and the version is read inside it, since
// another process may have migrated the file while this one waited.
Status run_in_one_transaction(sqlite3* connection, std::size_t count, Versioning versioning) {
  Status begun = execute_batch(connection, "BEGIN IMMEDIATE");
  if (!begun.ok()) {
    return make_error(
        fmt::format("Could not lock the database for migrations: {}", begun.error().message));
  }
  Status ran = [&]() -> Status {
    if (versioning == Versioning::NotRecorded) return run_statements(connection, 0, count);
    VX_TRY(std::size_t version, read_schema_version(connection));
    if (version > kMigrations.size()) warn_newer_schema(version);
    if (version >= count) return {};
    VX_CHECK(run_statements(connection, version, count));
    return execute_batch(connection, fmt::format("PRAGMA user_version = {}", count));
  }();
  if (ran.ok()) ran = execute_batch(connection, "COMMIT");
  if (!ran.ok() && !sqlite3_get_autocommit(connection)) {
    (void)execute_batch(connection, "ROLLBACK");
  }
  return ran;
}

Status migrate_to_current(sqlite3* connection) {
  // Most starts find the file up to date: that is settled with a read, without
  // queueing for the write lock behind another process's save. Versions only
  // grow, so a file read as current cannot fall behind before the run ends.
  VX_TRY(std::size_t seen, read_schema_version(connection));
  if (seen > kMigrations.size()) {
    warn_newer_schema(seen);
    return {};
  }
  if (seen == kMigrations.size()) return {};
  return run_in_one_transaction(connection, kMigrations.size(), Versioning::Recorded);
}

}  // namespace

const std::vector<std::string_view>& migration_statements() {
  return kMigrations;
}

Status run_migration_prefix(Database& database, std::size_t count) {
  return database.with_connection([&](sqlite3* connection) -> Status {
    sqlite3_busy_timeout(connection, kMigrationBusyTimeoutMs);
    return run_in_one_transaction(connection, std::min(count, kMigrations.size()),
                                  Versioning::NotRecorded);
  });
}

Status run_migrations(Database& database) {
  return database.with_connection([&](sqlite3* connection) -> Status {
    sqlite3_busy_timeout(connection, kMigrationBusyTimeoutMs);
    VX_CHECK(migrate_to_current(connection));
    VX_INFO(kLogTarget, "Database migrations completed");
    return {};
  });
}

}  // namespace veltraxin::persistence
