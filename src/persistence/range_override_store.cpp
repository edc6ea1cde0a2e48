/*
 * Maps rows of hand_range_overrides to RangeOverrideRow and back. The two loaders share one column
 * list and one row reader, and the writes replace or remove the row keyed by imported hand id and
 * decision index. Every statement runs through the shared helpers, which hold the connection lock.
 */
#include "persistence/range_override_store.h"

#include "persistence/row_queries.h"
#include "persistence/stored_timestamp.h"

namespace veltraxin::persistence {

namespace {
// The trailing space lets each loader append its WHERE clause directly. The column order here
// fixes the indexes the reader uses, from 0 for imported_hand_id to 4 for updated_at.
constexpr std::string_view kColumns =
    "SELECT imported_hand_id, decision_index, villain_position, range_json, updated_at FROM "
    "hand_range_overrides ";
}  // namespace

Result<RangeOverrideRow> read_range_override_row(const Statement& row) {
  RangeOverrideRow out;
  // Column 4 is read as raw text and converted by parse_stored_timestamp. That result is assigned
  // straight to the field, so a malformed stamp never fails the row read.
  VX_TRY(std::string updated_at, row.text(4));
  out.updated_at = parse_stored_timestamp(updated_at);
  VX_TRY(out.imported_hand_id, row.text(0));
  VX_TRY(out.decision_index, row.int64(1));
  // villain_position may be SQL NULL, so it is read as optional text and keeps that absence in the
  // row.
  VX_TRY(out.villain_position, row.optional_text(2));
  VX_TRY(out.range_json, row.text(3));
  return out;
}

Result<std::optional<RangeOverrideRow>> load_range_override(Database& database,
                                                            std::string_view imported_hand_id,
                                                            std::int64_t decision_index) {
  // LIMIT 1 with load_one reads at most one row. A missing pair gives an empty optional, not an
  // error.
  return load_one<RangeOverrideRow>(
      database,
      std::string(kColumns) + "WHERE imported_hand_id = ?1 AND decision_index = ?2 LIMIT 1",
      {sql_text(std::string(imported_hand_id)), decision_index}, read_range_override_row);
}

Result<std::vector<RangeOverrideRow>> load_range_overrides_for_hand(
    Database& database, std::string_view imported_hand_id) {
  return load_list<RangeOverrideRow>(
      database, std::string(kColumns) + "WHERE imported_hand_id = ?1 ORDER BY decision_index ASC",
      {sql_text(std::string(imported_hand_id))}, read_range_override_row);
}

Status upsert_range_override_row(Database& database, const RangeOverrideRow& row) {
  // run_write calls the lambda under the connection lock to build the five bound values.
  // without_count then drops the changed-row count.
  return without_count(run_write(
      database,
      "INSERT OR REPLACE INTO hand_range_overrides (imported_hand_id, decision_index, "
      "villain_position, range_json, updated_at) VALUES (?1, ?2, ?3, ?4, ?5)",
      [&] {
        return std::vector<SqlValue>{sql_text(row.imported_hand_id), row.decision_index,
                                     sql_optional_text(row.villain_position),
                                     sql_text(row.range_json),
                                     sql_text(format_stored_timestamp(row.updated_at))};
      }));
}

Status delete_range_override_row(Database& database, std::string_view imported_hand_id,
                                 std::int64_t decision_index) {
  return without_count(run_write(
      database, "DELETE FROM hand_range_overrides WHERE imported_hand_id = ?1 AND decision_index = ?2",
      [&] {
        return std::vector<SqlValue>{sql_text(std::string(imported_hand_id)), decision_index};
      }));
}

}  // namespace veltraxin::persistence
