#include "persistence/study_store.h"
#include <functional>

#include "persistence/json_columns.h"
#include "persistence/stored_timestamp.h"
#include "persistence/study_form.h"

namespace veltraxin::persistence {

namespace {

constexpr std::string_view kStudyColumns =
    "id, name, created_at, updated_at, tags, spot_json, tree_json, range_oop_json, "
    "range_ip_json, is_solved, solve_metadata_json";
constexpr std::string_view kSnapshotColumns =
    "id, study_id, created_at, label, trigger_kind, name, tags, spot_json, tree_json, "
    "range_oop_json, range_ip_json, is_solved, solve_metadata_json";

template <class T>
std::optional<T> decode_or_none(std::string_view text, Result<T> (*parse)(std::string_view)) {
  auto parsed = parse(text);
  if (!parsed.ok()) return std::nullopt;
  return std::optional<T>(std::move(*parsed));
}

// An optional JSON column: NULL and undecodable text both read as none; a
// value of another storage class fails the row.
template <class T>
Result<std::optional<T>> optional_json_column(const Statement& row, int index,
                                              std::optional<T> (*decode)(std::string_view)) {
  VX_TRY(auto text, row.optional_text(index));
  if (!text) return std::optional<T>();
  return decode(*text);
}

template <class T>
SqlValue optional_json_value(const std::optional<T>& value, std::string (*write)(const T&)) {
  if (!value) return SqlNull{};
  return sql_text(write(*value));
}

// The JSON columns shared by both tables, in the order they are read.
struct ContentColumns {
  int tags, is_solved, spot, tree, range_oop, range_ip, metadata;
};

struct Content {
  std::vector<std::string> tags;
  bool is_solved = false;
  std::optional<domain::SpotConfig> spot;
  std::optional<domain::GameTree> tree;
  std::optional<domain::PlayerRange> range_oop;
  std::optional<domain::PlayerRange> range_ip;
  std::optional<SolveMetadata> metadata;
};

Result<Content> read_content(const Statement& row, const ContentColumns& at) {
  Content c;
  VX_TRY(auto tags, row.text(at.tags));
  c.tags = decode_tags_column(tags);
  VX_TRY(auto is_solved, row.int32(at.is_solved));
  c.is_solved = is_solved != 0;
  VX_TRY(c.spot, optional_json_column(row, at.spot, &decode_study_spot_column));
  VX_TRY(c.tree, optional_json_column(row, at.tree, &decode_study_tree_column));
  VX_TRY(c.range_oop, optional_json_column(row, at.range_oop, &decode_study_ranges_column));
  VX_TRY(c.range_ip, optional_json_column(row, at.range_ip, &decode_study_ranges_column));
  VX_TRY(c.metadata, optional_json_column(row, at.metadata, &decode_study_metadata_column));
  return c;
}

Result<Study> read_study_row(const Statement& row) {
  VX_TRY(Content content, read_content(row, ContentColumns{4, 9, 5, 6, 7, 8, 10}));
  Study study;
  VX_TRY(study.id, row.text(0));
  VX_TRY(study.name, row.text(1));
  VX_TRY(auto created_at, row.text(2));
  study.created_at = parse_stored_timestamp(created_at);
  VX_TRY(auto updated_at, row.text(3));
  study.updated_at = parse_stored_timestamp(updated_at);
  study.tags = std::move(content.tags);
  study.spot = std::move(content.spot);
  study.tree = std::move(content.tree);
  study.range_oop = std::move(content.range_oop);
  study.range_ip = std::move(content.range_ip);
  study.is_solved = content.is_solved;
  study.solve_metadata = std::move(content.metadata);
  return study;
}

std::string metadata_text(const SolveMetadata& metadata) {
  return solve_metadata_json(metadata);
}

// The values of tags and the five JSON columns, written in the order tags,
// spot, tree, OOP range, IP range, metadata.
struct ContentValues {
  SqlValue tags, spot, tree, range_oop, range_ip, metadata;
};

template <class Record>
ContentValues content_values(const Record& r) {
  ContentValues v;
  v.tags = sql_text(write_string_list_json(r.tags));
  v.spot = optional_json_value(r.spot, &spot_column_text);
  v.tree = optional_json_value(r.tree, &tree_column_text);
  v.range_oop = optional_json_value(r.range_oop, &range_column_text);
  v.range_ip = optional_json_value(r.range_ip, &range_column_text);
  v.metadata = optional_json_value(r.solve_metadata, &metadata_text);
  return v;
}

template <class Record, class Reader>
Result<std::optional<Record>> load_one(Database& database, const std::string& sql,
                                       std::string_view key, Reader reader) {
  return database.with_connection([&](sqlite3* connection) -> Result<std::optional<Record>> {
    VX_TRY(Statement statement, Statement::prepare(connection, sql));
    VX_CHECK(statement.bind_all({sql_text(std::string(key))}));
    VX_TRY(bool row, statement.step());
    if (!row) return std::optional<Record>();
    VX_TRY(Record record, reader(statement));
    return std::optional<Record>(std::move(record));
  });
}

template <class Record, class Reader>
Result<std::vector<Record>> load_list(Database& database, const std::string& sql,
                                      const std::vector<SqlValue>& values, Reader reader) {
  return database.with_connection([&](sqlite3* connection) -> Result<std::vector<Record>> {
    VX_TRY(Statement statement, Statement::prepare(connection, sql));
    VX_CHECK(statement.bind_all(values));
    std::vector<Record> records;
    for (;;) {
      auto row = statement.step();
      if (!row.ok()) return wrap_list_read_error(row.error());
      if (!*row) break;
      auto record = reader(statement);
      if (!record.ok()) return wrap_list_read_error(record.error());
      records.push_back(std::move(*record));
    }
    return records;
  });
}

Result<std::int64_t> run_write(Database& database, const char* sql,
                               const std::function<std::vector<SqlValue>()>& values) {
  return database.with_connection([&](sqlite3* connection) -> Result<std::int64_t> {
    std::vector<SqlValue> bound = values();
    VX_TRY(Statement statement, Statement::prepare(connection, sql));
    VX_CHECK(statement.bind_all(bound));
    return statement.execute();
  });
}

}  // namespace

std::optional<domain::SpotConfig> decode_study_spot_column(std::string_view text) {
  return decode_or_none(text, &parse_spot_column);
}
std::optional<domain::GameTree> decode_study_tree_column(std::string_view text) {
  return decode_or_none(text, &parse_tree_column);
}
std::optional<domain::PlayerRange> decode_study_ranges_column(std::string_view text) {
  return decode_or_none(text, &parse_range_column);
}
std::optional<SolveMetadata> decode_study_metadata_column(std::string_view text) {
  return decode_or_none(text, &parse_solve_metadata_json);
}

Result<StudySnapshot> read_study_snapshot_row(const Statement& row) {
  StudySnapshot snapshot;
  VX_TRY(auto tags, row.text(6));
  snapshot.tags = decode_tags_column(tags);
  VX_TRY(auto trigger, row.text(4));
  snapshot.trigger = snapshot_trigger_from_name(trigger);
  VX_TRY(snapshot.spot, optional_json_column(row, 7, &decode_study_spot_column));
  VX_TRY(snapshot.tree, optional_json_column(row, 8, &decode_study_tree_column));
  VX_TRY(snapshot.range_oop, optional_json_column(row, 9, &decode_study_ranges_column));
  VX_TRY(snapshot.range_ip, optional_json_column(row, 10, &decode_study_ranges_column));
  VX_TRY(snapshot.solve_metadata, optional_json_column(row, 12, &decode_study_metadata_column));
  VX_TRY(snapshot.id, row.text(0));
  VX_TRY(snapshot.study_id, row.text(1));
  VX_TRY(auto created_at, row.text(2));
  snapshot.created_at = parse_stored_timestamp(created_at);
  VX_TRY(snapshot.label, row.text(3));
  VX_TRY(snapshot.name, row.text(5));
  VX_TRY(auto is_solved, row.int32(11));
  snapshot.is_solved = is_solved != 0;
  return snapshot;
}

Result<std::optional<Study>> load_study(Database& database, std::string_view id) {
  std::string sql = "SELECT " + std::string(kStudyColumns) + " FROM studies WHERE id = ?1";
  return load_one<Study>(database, sql, id, read_study_row);
}

Result<std::vector<Study>> load_all_studies(Database& database) {
  std::string sql =
      "SELECT " + std::string(kStudyColumns) + " FROM studies ORDER BY updated_at DESC";
  return load_list<Study>(database, sql, {}, read_study_row);
}

Status insert_study_row(Database& database, const Study& study) {
  auto written = run_write(
      database,
      "INSERT INTO studies (id, name, created_at, updated_at, tags, spot_json, tree_json, "
      "range_oop_json, range_ip_json, is_solved, solve_metadata_json) VALUES (?1, ?2, ?3, ?4, ?5, "
      "?6, ?7, ?8, ?9, ?10, ?11)",
      [&] {
        std::string created_at = format_stored_timestamp(study.created_at);
        std::string updated_at = format_stored_timestamp(study.updated_at);
        ContentValues c = content_values(study);
        return std::vector<SqlValue>{sql_text(study.id),
                                     sql_text(study.name),
                                     sql_text(created_at),
                                     sql_text(updated_at),
                                     c.tags,
                                     c.spot,
                                     c.tree,
                                     c.range_oop,
                                     c.range_ip,
                                     sql_bool(study.is_solved),
                                     c.metadata};
      });
  if (!written.ok()) return written.error();
  return {};
}

Status update_study_row(Database& database, const Study& study) {
  auto written = run_write(
      database,
      "UPDATE studies SET name = ?2, updated_at = ?3, tags = ?4, spot_json = ?5, tree_json = ?6, "
      "range_oop_json = ?7, range_ip_json = ?8, is_solved = ?9, solve_metadata_json = ?10 WHERE "
      "id = ?1",
      [&] {
        std::string updated_at = format_stored_timestamp(study.updated_at);
        ContentValues c = content_values(study);
        return std::vector<SqlValue>{sql_text(study.id),
                                     sql_text(study.name),
                                     sql_text(updated_at),
                                     c.tags,
                                     c.spot,
                                     c.tree,
                                     c.range_oop,
                                     c.range_ip,
                                     sql_bool(study.is_solved),
                                     c.metadata};
      });
  if (!written.ok()) return written.error();
  return {};
}

Result<bool> mark_study_solved(Database& database, std::string_view id,
                               const SolveMetadata& metadata) {
  auto changed = run_write(
      database,
      "UPDATE studies SET updated_at = ?2, is_solved = 1, solve_metadata_json = ?3 WHERE id = ?1",
      [&] {
        return std::vector<SqlValue>{sql_text(std::string(id)),
                                     sql_text(format_stored_timestamp(now_utc())),
                                     sql_text(solve_metadata_json(metadata))};
      });
  if (!changed.ok()) return changed.error();
  return *changed > 0;
}

Result<std::int64_t> delete_study_row(Database& database, std::string_view id) {
  return run_write(database, "DELETE FROM studies WHERE id = ?1",
                   [&] { return std::vector<SqlValue>{sql_text(std::string(id))}; });
}

Result<std::optional<StudySnapshot>> load_study_snapshot(Database& database, std::string_view id) {
  std::string sql =
      "SELECT " + std::string(kSnapshotColumns) + " FROM study_snapshots WHERE id = ?1";
  return load_one<StudySnapshot>(database, sql, id, read_study_snapshot_row);
}

Result<std::vector<StudySnapshot>> load_study_snapshots(Database& database,
                                                        std::string_view study_id) {
  std::string sql = "SELECT " + std::string(kSnapshotColumns) +
                    " FROM study_snapshots WHERE study_id = ?1 ORDER BY created_at DESC";
  return load_list<StudySnapshot>(database, sql, {sql_text(std::string(study_id))},
                                  read_study_snapshot_row);
}

Status insert_study_snapshot(Database& database, const StudySnapshot& snapshot) {
  auto written = run_write(
      database,
      "INSERT INTO study_snapshots (id, study_id, created_at, label, trigger_kind, name, tags, "
      "spot_json, tree_json, range_oop_json, range_ip_json, is_solved, solve_metadata_json) "
      "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13)",
      [&] {
        std::string created_at = format_stored_timestamp(snapshot.created_at);
        ContentValues c = content_values(snapshot);
        return std::vector<SqlValue>{sql_text(snapshot.id),
                                     sql_text(snapshot.study_id),
                                     sql_text(created_at),
                                     sql_text(snapshot.label),
                                     sql_text(std::string(snapshot_trigger_name(snapshot.trigger))),
                                     sql_text(snapshot.name),
                                     c.tags,
                                     c.spot,
                                     c.tree,
                                     c.range_oop,
                                     c.range_ip,
                                     sql_bool(snapshot.is_solved),
                                     c.metadata};
      });
  if (!written.ok()) return written.error();
  return {};
}

Result<std::int64_t> delete_study_snapshot_row(Database& database, std::string_view id) {
  return run_write(database, "DELETE FROM study_snapshots WHERE id = ?1",
                   [&] { return std::vector<SqlValue>{sql_text(std::string(id))}; });
}

}  // namespace veltraxin::persistence
