/*
 * Stores imported hands and the links from their replay steps to solves in SQLite. Each hand write
 * is a vector of values bound to a fixed statement: sixteen for the insert, twelve for the update.
 * The same value builders feed the one-call writers, which go through run_write, and the
 * prepared-statement pairs that a batch caller runs inside its own transaction. Reads decode
 * `hand_json` strictly, so one bad row fails the whole read. Saving a link inserts it and then
 * reads it back by its (hand, step, solve) key, so the link returned is the one that is stored.
 */
#include "persistence/imported_hand_store.h"

#include <fmt/format.h>

#include "core/uuid.h"
#include "json/record.h"
#include "persistence/imported_hand_scan.h"
#include "persistence/json_columns.h"
#include "persistence/row_queries.h"
#include "persistence/statement.h"
#include "persistence/stored_timestamp.h"

namespace veltraxin::persistence {

namespace {

using hand_history::ImportedHand;

// OR IGNORE turns a repeated id or a repeated (room, hand_id) into an insert that changes no row,
// which callers see as false rather than an error; ?1 to ?16 follow imported_hand_insert_values in
// order, e.g. index 9 binds ?10 (hand_json).
constexpr std::string_view kInsertHand =
    "INSERT OR IGNORE INTO imported_hands (id, room, hand_id, hero_name, played_at, table_name, "
    "import_status, parser_version, raw_text, hand_json, parse_warnings_json, created_at, "
    "game_type, tournament_id, tournament_subformat, bounties_json) VALUES (?1, ?2, ?3, ?4, ?5, "
    "?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16)";
// Room, hand_id, raw_text and created_at are not in the SET list, so a re-parse keeps them; ?1 is
// the WHERE key and ?2 to ?12 follow imported_hand_update_values.
constexpr std::string_view kUpdateHand =
    "UPDATE imported_hands SET hero_name = ?2, played_at = ?3, table_name = ?4, "
    "import_status = ?5, parser_version = ?6, hand_json = ?7, parse_warnings_json = ?8, "
    "game_type = ?9, tournament_id = ?10, tournament_subformat = ?11, bounties_json = ?12 "
    "WHERE id = ?1";
// Bound with the insert's values: ?12, the creation time, is left as stored.
constexpr std::string_view kReplaceHand =
    "UPDATE imported_hands SET room = ?2, hand_id = ?3, hero_name = ?4, played_at = ?5, "
    "table_name = ?6, import_status = ?7, parser_version = ?8, raw_text = ?9, hand_json = ?10, "
    "parse_warnings_json = ?11, game_type = ?13, tournament_id = ?14, tournament_subformat = "
    "?15, bounties_json = ?16 WHERE id = ?1";
// The unique index on (imported_hand_id, step_index, solve_id) makes OR IGNORE drop a repeated
// link; save_hand_solve_link relies on this and then reads the stored row back.
constexpr std::string_view kInsertLink =
    "INSERT OR IGNORE INTO imported_hand_solve_links (id, imported_hand_id, step_index, "
    "solve_id, library_record_id, linked_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6)";
// read_link_row reads these columns by position 0 to 5, so their order here must match it; callers
// append their own WHERE and ORDER BY.
constexpr std::string_view kLinkColumns =
    "SELECT id, imported_hand_id, step_index, solve_id, library_record_id, linked_at FROM "
    "imported_hand_solve_links";

// Every stored hand is marked parsed, whatever the record says: a hand that
// failed to parse is never stored, so the column only ever meant "stored".
constexpr std::string_view kStoredImportStatus = "parsed";

// Column 0 is hand_json; a decode failure comes back as the decoder's own error and ends the whole
// load rather than skipping the row.
Result<ImportedHand> read_hand_column(const Statement& row) {
  VX_TRY(std::string_view text, row.text_view(0));
  return decode_stored_hand(text);
}

// The query's hands in its order, decoded on the worker threads.
Result<std::vector<ImportedHand>> load_hand_list(Database& database, const HandScanQuery& query) {
  std::vector<ImportedHand> hands;
  // VX_CHECK returns the scan's error, so hands collected before a failing row are dropped instead
  // of being returned as a partial list.
  VX_CHECK(for_each_imported_hand(database, query,
                                  [&](ImportedHand& hand) { hands.push_back(std::move(hand)); }));
  return hands;
}

// Reads every row with `reader`; the first failure ends the list with its own
// text (the hand listings report a damaged row with the JSON reader's words).
template <class Record, class Reader>
Result<std::vector<Record>> load_unwrapped_list(Database& database, std::string_view sql,
                                                const std::vector<SqlValue>& values,
                                                Reader&& reader) {
  // One connection is held for the prepare, the bind and every step; a reader failure returns from
  // the lambda, and the records gathered so far are discarded.
  return database.with_connection([&](sqlite3* connection) -> Result<std::vector<Record>> {
    VX_TRY(Statement statement, Statement::prepare(connection, sql));
    VX_CHECK(statement.bind_all(values));
    std::vector<Record> records;
    for (;;) {
      VX_TRY(bool row, statement.step());
      if (!row) break;
      VX_TRY(Record record, reader(statement));
      records.push_back(std::move(record));
    }
    return records;
  });
}

std::string warnings_text(const ImportedHand& hand) {
  // An empty warning list is written as "[]", the same as the column's default.
  return write_string_list_json(hand.parse_warnings);
}

Result<HandSolveLink> read_link_row(const Statement& row) {
  HandSolveLink link;
  VX_TRY(link.id, row.text(0));
  VX_TRY(link.imported_hand_id, row.text(1));
  VX_TRY(std::int64_t step, row.int64(2));
  // SQLite integers are signed; casting a negative step to uint64 would wrap it to a huge index,
  // so it is rejected as a conversion error on column 2.
  if (step < 0) {
    return conversion_error(StorageClass::Integer, 2,
                            fmt::format("step index {} is negative", step));
  }
  link.step_index = static_cast<std::uint64_t>(step);
  VX_TRY(link.solve_id, row.text(3));
  VX_TRY(link.library_record_id, row.optional_text(4));
  VX_TRY(std::string linked_at, row.text(5));
  link.linked_at = parse_stored_timestamp(linked_at);
  return link;
}

// Columns 0 to 2 follow the "SELECT id, hand_id, raw_text" built in load_hands_for_reparse.
Result<ReparseCandidate> read_reparse_row(const Statement& row) {
  ReparseCandidate candidate;
  VX_TRY(candidate.id, row.text(0));
  VX_TRY(candidate.hand_id, row.text(1));
  VX_TRY(candidate.raw_text, row.text(2));
  return candidate;
}

Result<std::optional<HandSolveLink>> load_link_by_key(Database& database,
                                                      std::string_view imported_hand_id,
                                                      std::uint64_t step_index,
                                                      std::string_view solve_id) {
  // sql_count returns a Result, so a step it cannot turn into an SQL value fails here before any
  // query runs.
  VX_TRY(SqlValue step, sql_count(step_index));
  std::string sql = std::string(kLinkColumns) +
                    " WHERE imported_hand_id = ?1 AND step_index = ?2 AND solve_id = ?3";
  return load_one<HandSolveLink>(
      database, sql,
      {sql_text(std::string(imported_hand_id)), step, sql_text(std::string(solve_id))},
      read_link_row);
}

}  // namespace

std::string write_hand_solve_link_json(const HandSolveLink& link) {
  return json::to_text(link);
}

std::string_view room_column_text(hand_history::PokerRoom room) {
  // Unknown breaks out of the switch to the final return, as does any value the switch does not
  // list, so both are stored as "unknown", the text the schema folds retired rooms into.
  switch (room) {
    case hand_history::PokerRoom::PokerStars:
      return "pokerstars";
    case hand_history::PokerRoom::Winamax:
      return "winamax";
    case hand_history::PokerRoom::Unknown:
      break;
  }
  return "unknown";
}

ImportedHandColumns derive_imported_hand_columns(const ImportedHand& hand) {
  ImportedHandColumns columns;
  columns.game_type = std::string(hand_history::game_type_name(hand.game_type));
  // With no subformat, tournament_subformat stays empty; with no bounties, bounties_json stays
  // empty rather than "[]". The insert and update then bind both through sql_optional_text.
  if (hand.tournament_subformat) {
    columns.tournament_subformat =
        std::string(hand_history::tournament_sub_format_name(*hand.tournament_subformat));
  }
  if (!hand.bounties.empty()) columns.bounties_json = json::to_text(hand.bounties);
  return columns;
}

Error wrap_hand_json_error(const Error& json_error) {
  // Returns the error unchanged, so the message a caller sees is the JSON reader's own text.
  return json_error;
}

std::vector<SqlValue> imported_hand_insert_values(const ImportedHand& hand,
                                                  const ImportedHandColumns& columns,
                                                  Timestamp created_at) {
  // The order must match ?1 to ?16 of kInsertHand and the header's index constants: 0 is the id, 9
  // is hand_json and 11 is created_at. import_status is always kStoredImportStatus, whatever the
  // hand says.
  return std::vector<SqlValue>{
      sql_text(hand.id),
      sql_text(std::string(room_column_text(hand.room))),
      sql_text(hand.hand_id),
      sql_text(hand.hero_name),
      sql_text(format_stored_timestamp(hand.date)),
      sql_optional_text(hand.table_name),
      sql_text(std::string(kStoredImportStatus)),
      sql_text(hand.parser_version),
      sql_text(hand.raw_text),
      sql_text(hand_history::write_imported_hand_json(hand)),
      sql_text(warnings_text(hand)),
      sql_text(format_stored_timestamp(created_at)),
      sql_text(columns.game_type),
      sql_optional_text(hand.tournament_id),
      sql_optional_text(columns.tournament_subformat),
      sql_optional_text(columns.bounties_json),
  };
}

Result<Statement> prepare_imported_hand_insert(sqlite3* connection) {
  return Statement::prepare(connection, kInsertHand);
}

Result<bool> insert_imported_hand_values(Statement& insert, const std::vector<SqlValue>& values) {
  // Resetting clears the previous hand's run, so the one prepared statement can execute again for
  // this hand.
  insert.reset();
  VX_CHECK(insert.bind_all(values));
  VX_TRY(std::int64_t changed, insert.execute());
  // The change count is 0 when OR IGNORE skipped a duplicate and 1 when the row is new.
  return changed > 0;
}

Status replace_imported_hand_values(sqlite3* connection, const std::vector<SqlValue>& values) {
  // This statement is prepared on every call. It takes the same sixteen values as the insert; only
  // a failing prepare, bind or execute is reported, because without_count discards the number of
  // changed rows.
  VX_TRY(Statement statement, Statement::prepare(connection, kReplaceHand));
  VX_CHECK(statement.bind_all(values));
  return without_count(statement.execute());
}

Result<bool> insert_imported_hand_row(Database& database, const ImportedHand& hand,
                                      const ImportedHandColumns& columns) {
  // The values, including now_utc as the creation time, are built in the lambda handed to
  // run_write; the result is true only when the row was actually added.
  VX_TRY(std::int64_t changed, run_write(database, kInsertHand, [&] {
           return imported_hand_insert_values(hand, columns, now_utc());
         }));
  return changed > 0;
}

std::vector<SqlValue> imported_hand_update_values(const ImportedHand& hand,
                                                  const ImportedHandColumns& columns) {
  // The id comes first because it binds ?1, the WHERE key of kUpdateHand; the remaining eleven
  // values follow ?2 to ?12.
  return std::vector<SqlValue>{
      sql_text(hand.id),
      sql_text(hand.hero_name),
      sql_text(format_stored_timestamp(hand.date)),
      sql_optional_text(hand.table_name),
      sql_text(std::string(kStoredImportStatus)),
      sql_text(hand.parser_version),
      sql_text(hand_history::write_imported_hand_json(hand)),
      sql_text(warnings_text(hand)),
      sql_text(columns.game_type),
      sql_optional_text(hand.tournament_id),
      sql_optional_text(columns.tournament_subformat),
      sql_optional_text(columns.bounties_json),
  };
}

Result<Statement> prepare_imported_hand_update(sqlite3* connection) {
  return Statement::prepare(connection, kUpdateHand);
}

Result<bool> update_imported_hand_values(Statement& update, const std::vector<SqlValue>& values) {
  // Reset before binding, as in insert_imported_hand_values, so the statement can run once per
  // hand.
  update.reset();
  VX_CHECK(update.bind_all(values));
  VX_TRY(std::int64_t changed, update.execute());
  // The change count is 0 when no row has the id; nothing is inserted in that case.
  return changed > 0;
}

Result<bool> update_imported_hand_row(Database& database, const ImportedHand& hand,
                                      const ImportedHandColumns& columns) {
  VX_TRY(std::int64_t changed, run_write(database, kUpdateHand, [&] {
           return imported_hand_update_values(hand, columns);
         }));
  return changed > 0;
}

Result<std::optional<ImportedHand>> load_imported_hand(Database& database, std::string_view id) {
  // id is the primary key, so at most one row matches. A missing id gives an empty optional from
  // load_one, while a row whose JSON does not decode fails through read_hand_column.
  return load_one<ImportedHand>(database,
                                "SELECT hand_json FROM imported_hands WHERE id = ?1 LIMIT 1",
                                {sql_text(std::string(id))}, read_hand_column);
}

Result<std::vector<ImportedHand>> load_all_imported_hands(Database& database) {
  return load_hand_list(database, all_imported_hands_query());
}

Result<std::vector<ImportedHand>> load_tournament_hands(Database& database,
                                                        std::string_view tournament_id) {
  return load_hand_list(database, tournament_hands_query(tournament_id));
}

Result<std::vector<ReparseCandidate>> load_hands_for_reparse(
    Database& database, const std::vector<std::string>& current_versions) {
  std::string sql = "SELECT id, hand_id, raw_text FROM imported_hands";
  std::vector<SqlValue> values;
  // With versions {"a", "b"} the text becomes "... WHERE parser_version NOT IN (?, ?) ORDER BY
  // created_at ASC", bound in list order. An empty list adds no WHERE, so every hand is a
  // candidate.
  if (!current_versions.empty()) {
    sql += " WHERE parser_version NOT IN (";
    for (std::size_t i = 0; i < current_versions.size(); ++i) {
      if (i > 0) sql += ", ";
      sql += '?';
      values.push_back(sql_text(current_versions[i]));
    }
    sql += ')';
  }
  sql += " ORDER BY created_at ASC";
  // load_unwrapped_list stops at the first unreadable row and returns its error, so one bad row
  // fails the whole list.
  return load_unwrapped_list<ReparseCandidate>(database, sql, values, read_reparse_row);
}

Status insert_hand_solve_link_row(Database& database, const HandSolveLink& link) {
  // The step is converted before the write, so a step that cannot be converted stores nothing.
  VX_TRY(SqlValue step, sql_count(link.step_index));
  // A link dropped by OR IGNORE still returns success; only the change count is discarded.
  return without_count(run_write(database, kInsertLink, [&] {
    return std::vector<SqlValue>{
        sql_text(link.id),
        sql_text(link.imported_hand_id),
        step,
        sql_text(link.solve_id),
        sql_optional_text(link.library_record_id),
        sql_text(format_stored_timestamp(link.linked_at)),
    };
  }));
}

Result<std::vector<HandSolveLink>> load_hand_solve_links(Database& database,
                                                         std::string_view imported_hand_id) {
  std::string sql =
      std::string(kLinkColumns) + " WHERE imported_hand_id = ?1 ORDER BY linked_at DESC";
  return load_list<HandSolveLink>(database, sql, {sql_text(std::string(imported_hand_id))},
                                  read_link_row);
}

Result<bool> save_imported_hand(Database& database, const ImportedHand& hand) {
  return insert_imported_hand_row(database, hand, derive_imported_hand_columns(hand));
}

Result<bool> rewrite_imported_hand(Database& database, const ImportedHand& hand) {
  return update_imported_hand_row(database, hand, derive_imported_hand_columns(hand));
}

Result<HandSolveLink> save_hand_solve_link(Database& database, std::string_view imported_hand_id,
                                           std::uint64_t step_index, std::string_view solve_id,
                                           const std::optional<std::string>& library_record_id) {
  HandSolveLink link;
  // A fresh id is made on every call, even when the key is already linked; in that case the
  // read-back below replaces this id with the stored one.
  link.id = new_uuid_v4();
  link.imported_hand_id = std::string(imported_hand_id);
  link.step_index = step_index;
  link.solve_id = std::string(solve_id);
  link.library_record_id = library_record_id;
  link.linked_at = now_utc();
  VX_CHECK(insert_hand_solve_link_row(database, link));
  // The insert ignores a link whose (hand, step, solve) is stored already;
  // answer what the table holds, so the id handed out is one that exists.
  VX_TRY(std::optional<HandSolveLink> stored,
         load_link_by_key(database, imported_hand_id, step_index, solve_id));
  // The stored row wins, with its original id and linked_at, whether it came from this insert or
  // from an earlier one.
  if (stored) return std::move(*stored);
  // Reached only when the read-back finds no row, in which case the link built here is returned as
  // it is.
  return link;
}

}  // namespace veltraxin::persistence
