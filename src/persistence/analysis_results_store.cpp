/*
 * Stores and reads the `analysis_results` table, one row per imported hand. `upsert_terminal`
 * checks and sanitises a status, then hands its kind, JSON text and result to
 * `upsert_analysis_result_row`. That function turns timestamps into stored text and counts into
 * SQL integers, and writes them as one upsert under a result-save wait. Reads either parse one
 * hand's status JSON back or list filtered rows. Listing turns timestamp text back into times and
 * clamps negative counts, and any row whose time does not parse fails the whole list.
 */
#include "persistence/analysis_results_store.h"

#include "json/timestamp.h"
#include "persistence/row_queries.h"
#include "persistence/stored_timestamp.h"

namespace veltraxin::persistence {

namespace {

// Unlike other stores, a timestamp that does not parse fails the list: the
// aggregate must not count a row under a made-up time.
Result<Timestamp> parsed_timestamp(const std::string& text) {
  auto parsed = json::parse_rfc3339(text);
  // A parse failure becomes a text conversion error carrying the parser's own message.
  if (!parsed) return conversion_error(StorageClass::Text, 0, parsed.error().message);
  return *parsed;
}

std::uint64_t count_or_zero(std::int64_t stored) {
  // A negative stored count reads as 0, for example -3 gives 0; a zero or positive count keeps its
  // value.
  return stored < 0 ? 0 : static_cast<std::uint64_t>(stored);
}

// Column indexes follow the SELECT order in `load_analysis_results`; reordering either breaks the
// other.
Result<AnalysisResultRow> read_analysis_result_row(const Statement& row) {
  VX_TRY(std::string imported_hand_id, row.text(0));
  VX_TRY(std::string kind, row.text(1));
  VX_TRY(std::string started_at, row.text(2));
  VX_TRY(std::optional<std::string> completed_at, row.optional_text(3));
  VX_TRY(std::int64_t total_decisions, row.int64(4));
  VX_TRY(std::int64_t unmatched_decisions, row.int64(5));
  VX_TRY(double total_ev_loss, row.real(6));
  VX_TRY(std::string updated_at, row.text(7));

  AnalysisResultRow out;
  out.imported_hand_id = std::move(imported_hand_id);
  out.kind = std::move(kind);
  VX_TRY(out.started_at, parsed_timestamp(started_at));
  // A NULL `completed_at` leaves the field empty, while present text must parse or the row fails.
  if (completed_at) {
    VX_TRY(Timestamp completed, parsed_timestamp(*completed_at));
    out.completed_at = completed;
  }
  out.total_decisions = count_or_zero(total_decisions);
  out.unmatched_decisions = count_or_zero(unmatched_decisions);
  out.total_ev_loss_mbb_per_100 = total_ev_loss;
  VX_TRY(out.updated_at, parsed_timestamp(updated_at));
  return out;
}

}  // namespace

Status upsert_analysis_result_row(Database& database, std::string_view imported_hand_id,
                                  std::string_view kind, std::string_view status_json,
                                  const analysis::AnalysisResult& result, Timestamp updated_at) {
  // Makes the write below wait up to the result-save timeout in short tries. The upsert is a
  // single statement, so a try refused on the lock leaves nothing behind.
  ResultSaveWait save_wait;
  // Converts the decision count to an SQL integer. A count that does not fit is an error returned
  // before anything is written.
  VX_TRY(SqlValue total_decisions, sql_count(result.decisions.size()));
  // The unsigned count's bits as a signed 64-bit integer.
  const auto unmatched = static_cast<std::int64_t>(result.unmatched_decisions);
  // With `ON CONFLICT(imported_hand_id)`, a second save for the same hand overwrites every column
  // of its row instead of adding one.
  return without_count(run_write(
      database,
      "INSERT INTO analysis_results (imported_hand_id, kind, status_json, started_at, "
      "completed_at, total_decisions, unmatched_decisions, total_ev_loss_mbb_per_100, updated_at) "
      "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9) ON CONFLICT(imported_hand_id) DO UPDATE SET "
      "kind = excluded.kind, status_json = excluded.status_json, started_at = "
      "excluded.started_at, completed_at = excluded.completed_at, total_decisions = "
      "excluded.total_decisions, unmatched_decisions = excluded.unmatched_decisions, "
      "total_ev_loss_mbb_per_100 = excluded.total_ev_loss_mbb_per_100, updated_at = "
      "excluded.updated_at",
      [&] {
        return std::vector<SqlValue>{
            sql_text(std::string(imported_hand_id)),
            sql_text(std::string(kind)),
            sql_text(std::string(status_json)),
            sql_text(format_stored_timestamp(result.started_at)),
            result.completed_at ? sql_text(format_stored_timestamp(*result.completed_at))
                                : SqlValue(SqlNull{}),
            total_decisions,
            unmatched,
            result.total_ev_loss_mbb_per_100,
            sql_text(format_stored_timestamp(updated_at))};
      }));
}

Result<std::optional<analysis::AnalysisStatus>> load_analysis_status(
    Database& database, std::string_view imported_hand_id) {
  return load_one<analysis::AnalysisStatus>(
      database, "SELECT status_json FROM analysis_results WHERE imported_hand_id = ?1 LIMIT 1",
      {sql_text(std::string(imported_hand_id))},
      [](const Statement& row) -> Result<analysis::AnalysisStatus> {
        VX_TRY(std::string text, row.text(0));
        auto status = analysis::parse_analysis_status_json(text);
        // Unreadable stored JSON becomes an error rather than a missing status, so "no row" and
        // "bad row" stay distinct.
        if (!status) return conversion_error(StorageClass::Text, 0, status.error().message);
        return std::move(*status);
      });
}

Result<std::vector<AnalysisResultRow>> load_analysis_results(Database& database,
                                                             const std::optional<std::string>& kind,
                                                             const std::optional<Timestamp>& from,
                                                             const std::optional<Timestamp>& to) {
  std::string sql =
      "SELECT imported_hand_id, kind, started_at, completed_at, total_decisions, "
      "unmatched_decisions, total_ev_loss_mbb_per_100, updated_at FROM analysis_results WHERE 1=1";
  std::vector<SqlValue> values;
  if (kind) {
    sql += " AND kind = ?";
    values.push_back(sql_text(*kind));
  }
  if (from) {
    // Compares stored timestamp text, so the bound is formatted the same way as the stored values.
    sql += " AND COALESCE(completed_at, started_at) >= ?";
    values.push_back(sql_text(format_stored_timestamp(*from)));
  }
  if (to) {
    sql += " AND COALESCE(completed_at, started_at) <= ?";
    values.push_back(sql_text(format_stored_timestamp(*to)));
  }
  sql += " ORDER BY updated_at DESC";
  return load_list<AnalysisResultRow>(database, sql, values, read_analysis_result_row);
}

analysis::AnalysisResult build_empty_analysis_result(std::string imported_hand_id) {
  analysis::AnalysisResult result;
  result.imported_hand_id = std::move(imported_hand_id);
  // Only the id and start time are set, and every other field keeps its default.
  result.started_at = now_utc();
  return result;
}

Status upsert_terminal(Database& database, std::string_view imported_hand_id,
                       analysis::AnalysisStatus status) {
  if (!analysis::is_terminal(status)) {
    // An idle or in-progress status is refused before anything is written.
    return make_error("AnalysisResultsStore.upsert_terminal rejects non-terminal status");
  }
  // Runs before writing the JSON so the stored text reads back through
  // `parse_analysis_status_json`.
  analysis::sanitise_status(status);
  const std::string status_json = analysis::write_analysis_status_json(status);
  // The row's kind and figures come from the status itself, and its update time is the current
  // time.
  return upsert_analysis_result_row(database, imported_hand_id,
                                    analysis::analysis_status_kind(status), status_json,
                                    *analysis::status_result(status), now_utc());
}

}  // namespace veltraxin::persistence
