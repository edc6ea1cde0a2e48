/*
 * Reads and writes the studies and study_snapshots tables. Both tables end in the same seven
 * content columns, so Content, read_content and append_content_values serve both. Each row reader
 * reads that tail at its own offset, 4 for studies and 6 for snapshots, and then reads the leading
 * columns. Loads build their SELECT from kStudyColumns or kSnapshotColumns, and the order in those
 * lists fixes the indexes the readers use. Writes bind values through run_write in the order of
 * the ?N placeholders, storing timestamps as format_stored_timestamp text.
 */
#include "persistence/study_store.h"

#include "persistence/json_columns.h"
#include "persistence/row_queries.h"
#include "persistence/stored_timestamp.h"
#include "persistence/study_form.h"

namespace veltraxin::persistence {

namespace {

// This order must match read_study_row: id is 0, name 1, created_at 2, updated_at 3, and the
// content columns start at 4.
constexpr std::string_view kStudyColumns =
    "id, name, created_at, updated_at, tags, spot_json, tree_json, range_oop_json, "
    "range_ip_json, is_solved, solve_metadata_json";
// This order must match read_study_snapshot_row: trigger_kind is 4, name is 5, and the content
// starts at 6.
constexpr std::string_view kSnapshotColumns =
    "id, study_id, created_at, label, trigger_kind, name, tags, spot_json, tree_json, "
    "range_oop_json, range_ip_json, is_solved, solve_metadata_json";

// Collapses any parse error into none and drops its detail; the public column decoders are built
// on this.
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
  // A NULL cell gives none without decoding, and the decoder returns none for text that does not
  // parse.
  VX_TRY(auto text, row.optional_text(index));
  if (!text) return std::optional<T>();
  return decode(*text);
}

// An absent value is bound as SQL NULL, which optional_json_column maps back to none.
template <class T>
SqlValue optional_json_value(const std::optional<T>& value, std::string (*write)(const T&)) {
  if (!value) return SqlNull{};
  return sql_text(write(*value));
}

// The seven content columns both tables share, consecutive and in this order:
// tags, spot, tree, OOP range, IP range, is_solved, solve metadata.
struct Content {
  std::vector<std::string> tags;
  bool is_solved = false;
  std::optional<domain::SpotConfig> spot;
  std::optional<domain::GameTree> tree;
  std::optional<domain::PlayerRange> range_oop;
  std::optional<domain::PlayerRange> range_ip;
  std::optional<SolveMetadata> metadata;
};

// Indexes are relative to first: with first 4, tags is column 4, spot 5, is_solved 9 and metadata
// 10. Any VX_TRY failure returns the error at once and drops the partial Content.
Result<Content> read_content(const Statement& row, int first) {
  Content c;
  VX_TRY(auto tags, row.text(first));
  // decode_tags_column is used without VX_TRY, so tag text has no error path here.
  c.tags = decode_tags_column(tags);
  VX_TRY(auto is_solved, row.int32(first + 5));
  // Any nonzero integer counts as solved.
  c.is_solved = is_solved != 0;
  VX_TRY(c.spot, optional_json_column(row, first + 1, &decode_study_spot_column));
  VX_TRY(c.tree, optional_json_column(row, first + 2, &decode_study_tree_column));
  VX_TRY(c.range_oop, optional_json_column(row, first + 3, &decode_study_ranges_column));
  VX_TRY(c.range_ip, optional_json_column(row, first + 4, &decode_study_ranges_column));
  VX_TRY(c.metadata, optional_json_column(row, first + 6, &decode_study_metadata_column));
  return c;
}

template <class Record>
void move_content(Content&& content, Record& record) {
  record.tags = std::move(content.tags);
  record.spot = std::move(content.spot);
  record.tree = std::move(content.tree);
  record.range_oop = std::move(content.range_oop);
  record.range_ip = std::move(content.range_ip);
  record.is_solved = content.is_solved;
  record.solve_metadata = std::move(content.metadata);
}

Result<Study> read_study_row(const Statement& row) {
  // The content tail starts at column 4, after id, name, created_at and updated_at.
  VX_TRY(Content content, read_content(row, 4));
  Study study;
  VX_TRY(study.id, row.text(0));
  VX_TRY(study.name, row.text(1));
  VX_TRY(auto created_at, row.text(2));
  // An unparsable timestamp reads as the current time instead of failing the row.
  study.created_at = parse_stored_timestamp(created_at);
  VX_TRY(auto updated_at, row.text(3));
  study.updated_at = parse_stored_timestamp(updated_at);
  move_content(std::move(content), study);
  return study;
}

// Gives solve_metadata_json the exact function shape that optional_json_value's pointer parameter
// needs.
std::string metadata_text(const SolveMetadata& metadata) {
  return solve_metadata_json(metadata);
}

// Appends the values of the seven content columns, in their column order.
template <class Record>
void append_content_values(std::vector<SqlValue>& values, const Record& r) {
  // Tags are always bound as text, even when the list is empty, because read_content reads this
  // column with row.text, not optional_text.
  values.push_back(sql_text(write_string_list_json(r.tags)));
  values.push_back(optional_json_value(r.spot, &spot_column_text));
  values.push_back(optional_json_value(r.tree, &tree_column_text));
  values.push_back(optional_json_value(r.range_oop, &range_column_text));
  values.push_back(optional_json_value(r.range_ip, &range_column_text));
  values.push_back(sql_bool(r.is_solved));
  values.push_back(optional_json_value(r.solve_metadata, &metadata_text));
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

// Content starts at column 6. trigger_kind at 4 is mapped by name, so unknown text becomes a
// manual snapshot instead of an error.
Result<StudySnapshot> read_study_snapshot_row(const Statement& row) {
  VX_TRY(Content content, read_content(row, 6));
  StudySnapshot snapshot;
  VX_TRY(auto trigger, row.text(4));
  snapshot.trigger = snapshot_trigger_from_name(trigger);
  VX_TRY(snapshot.id, row.text(0));
  VX_TRY(snapshot.study_id, row.text(1));
  VX_TRY(auto created_at, row.text(2));
  snapshot.created_at = parse_stored_timestamp(created_at);
  VX_TRY(snapshot.label, row.text(3));
  VX_TRY(snapshot.name, row.text(5));
  move_content(std::move(content), snapshot);
  return snapshot;
}

Result<std::optional<Study>> load_study(Database& database, std::string_view id) {
  // The id is bound as ?1 and is never spliced into the SQL text.
  std::string sql = "SELECT " + std::string(kStudyColumns) + " FROM studies WHERE id = ?1";
  return load_one<Study>(database, sql, {sql_text(std::string(id))}, read_study_row);
}

Result<std::vector<Study>> load_all_studies(Database& database) {
  std::string sql =
      "SELECT " + std::string(kStudyColumns) + " FROM studies ORDER BY updated_at DESC";
  return load_list<Study>(database, sql, {}, read_study_row);
}

Status insert_study_row(Database& database, const Study& study) {
  return without_count(run_write(
      database,
      "INSERT INTO studies (id, name, created_at, updated_at, tags, spot_json, tree_json, "
      "range_oop_json, range_ip_json, is_solved, solve_metadata_json) VALUES (?1, ?2, ?3, ?4, ?5, "
      "?6, ?7, ?8, ?9, ?10, ?11)",
      [&] {
        // Values go in placeholder order: ?1 to ?4 here, then ?5 to ?11 from
        // append_content_values.
        std::vector<SqlValue> values{sql_text(study.id), sql_text(study.name),
                                     sql_text(format_stored_timestamp(study.created_at)),
                                     sql_text(format_stored_timestamp(study.updated_at))};
        append_content_values(values, study);
        return values;
      }));
}

Status update_study_row(Database& database, const Study& study) {
  return without_count(run_write(
      database,
      "UPDATE studies SET name = ?2, updated_at = ?3, tags = ?4, spot_json = ?5, tree_json = ?6, "
      "range_oop_json = ?7, range_ip_json = ?8, is_solved = ?9, solve_metadata_json = ?10 WHERE "
      "id = ?1",
      [&] {
        // created_at has no placeholder, so an update keeps the original creation time; the
        // content values fill ?4 to ?10.
        std::vector<SqlValue> values{sql_text(study.id), sql_text(study.name),
                                     sql_text(format_stored_timestamp(study.updated_at))};
        append_content_values(values, study);
        return values;
      }));
}

Result<bool> mark_study_solved(Database& database, std::string_view id,
                               const SolveMetadata& metadata) {
  auto changed = run_write(
      database,
      "UPDATE studies SET updated_at = ?2, is_solved = 1, solve_metadata_json = ?3 WHERE id = ?1",
      [&] {
        // updated_at takes the current time, not the caller's value, and the metadata is always
        // bound as JSON text, never NULL.
        return std::vector<SqlValue>{sql_text(std::string(id)),
                                     sql_text(format_stored_timestamp(now_utc())),
                                     sql_text(solve_metadata_json(metadata))};
      });
  if (!changed.ok()) return changed.error();
  // A changed-row count of 0 means no study has the id and becomes false; a write error passes
  // through unchanged.
  return *changed > 0;
}

Result<std::int64_t> delete_study_row(Database& database, std::string_view id) {
  // Returns the number of rows removed, which is 0 for an unknown id.
  return run_write(database, "DELETE FROM studies WHERE id = ?1",
                   [&] { return std::vector<SqlValue>{sql_text(std::string(id))}; });
}

Result<std::optional<StudySnapshot>> load_study_snapshot(Database& database, std::string_view id) {
  std::string sql =
      "SELECT " + std::string(kSnapshotColumns) + " FROM study_snapshots WHERE id = ?1";
  return load_one<StudySnapshot>(database, sql, {sql_text(std::string(id))},
                                 read_study_snapshot_row);
}

Result<std::vector<StudySnapshot>> load_study_snapshots(Database& database,
                                                        std::string_view study_id) {
  std::string sql = "SELECT " + std::string(kSnapshotColumns) +
                    " FROM study_snapshots WHERE study_id = ?1 ORDER BY created_at DESC";
  return load_list<StudySnapshot>(database, sql, {sql_text(std::string(study_id))},
                                  read_study_snapshot_row);
}

Status insert_study_snapshot(Database& database, const StudySnapshot& snapshot) {
  return without_count(run_write(
      database,
      "INSERT INTO study_snapshots (id, study_id, created_at, label, trigger_kind, name, tags, "
      "spot_json, tree_json, range_oop_json, range_ip_json, is_solved, solve_metadata_json) "
      "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13)",
      [&] {
        // The six leading values fill ?1 to ?6, with the trigger written as its stored name; the
        // content fills ?7 to ?13.
        std::vector<SqlValue> values{sql_text(snapshot.id),
                                     sql_text(snapshot.study_id),
                                     sql_text(format_stored_timestamp(snapshot.created_at)),
                                     sql_text(snapshot.label),
                                     sql_text(std::string(snapshot_trigger_name(snapshot.trigger))),
                                     sql_text(snapshot.name)};
        append_content_values(values, snapshot);
        return values;
      }));
}

Result<std::int64_t> delete_study_snapshot_row(Database& database, std::string_view id) {
  return run_write(database, "DELETE FROM study_snapshots WHERE id = ?1",
                   [&] { return std::vector<SqlValue>{sql_text(std::string(id))}; });
}

}  // namespace veltraxin::persistence
