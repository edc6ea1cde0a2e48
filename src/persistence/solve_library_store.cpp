/*
 * Reads and writes `solve_library` rows in SQLite, either as full records with their JSON columns
 * or as summaries without them. Every read passes through read_summary_columns with a position
 * table, because the two select lists place the later columns differently. Every write binds forty
 * values in kLibraryFullColumns order into one upsert keyed on exact_fingerprint. The record
 * upserts first load the stored row, keep it when the new solve is incomplete and the stored one
 * is not, and otherwise merge the new summary with the stored one before writing. Listing builds
 * one filter clause that serves both the total count and the page query.
 */
#include "persistence/solve_library_store.h"

#include <cmath>

#include <fmt/format.h>

#include "core/log.h"
#include "persistence/json_columns.h"
#include "persistence/row_queries.h"
#include "persistence/stored_timestamp.h"

namespace veltraxin::persistence {

// Forty columns whose order fixes kFullRow, the JSON column indices 13–19 and 30 in
// read_library_record_row, the placeholders ?1–?40 of the upsert and the entries of
// library_row_values; all of them must change together.
const std::string_view kLibraryFullColumns =
    "id, remote_id, exact_fingerprint, family_fingerprint, study_id, study_name, created_at, "
    "updated_at, source_kind, sync_state, publish_state, solve_status, tags, spot_json, tree_json, "
    "range_oop_json, range_ip_json, state_json, strategy_json, ev_json, final_exploitability, "
    "is_true_exploitability, exploitability_label, iterations_completed, total_iterations, "
    "elapsed_ms, tree_node_count, tree_terminal_count, oop_combo_count, ip_combo_count, "
    "last_error, published_lab_slug, last_synced_at, last_published_at, last_sync_error, "
    "runout_mode, runouts_total, runouts_used, runout_warning, solve_quality";

// The full list without the seven JSON columns and last_error, so final_exploitability moves from
// index 20 to 13 and everything after it shifts.
const std::string_view kLibrarySummaryColumns =
    "id, remote_id, exact_fingerprint, family_fingerprint, study_id, study_name, created_at, "
    "updated_at, source_kind, sync_state, publish_state, solve_status, tags, "
    "final_exploitability, is_true_exploitability, exploitability_label, iterations_completed, "
    "total_iterations, elapsed_ms, tree_node_count, tree_terminal_count, oop_combo_count, "
    "ip_combo_count, published_lab_slug, last_synced_at, last_published_at, last_sync_error, "
    "runout_mode, runouts_total, runouts_used, runout_warning, solve_quality";

namespace {

constexpr const char* kLogTarget = "veltraxin_lib::persistence::solve_library_store";

// Where the summary's columns stand in a select list. The first thirteen
// share their positions in both lists; the rest differ.
struct SummaryPositions {
  // Fields follow the select-list order; the indices before 13 are hard-coded in
  // read_summary_columns.
  int final_exploitability, is_true_exploitability, exploitability_label, iterations_completed,
      total_iterations, elapsed_ms, tree_node_count, tree_terminal_count, oop_combo_count,
      ip_combo_count, published_lab_slug, last_synced_at, last_published_at, last_sync_error,
      runout_mode, runouts_total, runouts_used, runout_warning, solve_quality;
};
// Summary columns 13 to 31 run without a gap.
constexpr SummaryPositions kSummaryRow{13, 14, 15, 16, 17, 18, 19, 20, 21, 22,
                                       23, 24, 25, 26, 27, 28, 29, 30, 31};
// Skips 30, the position of last_error, which only read_library_record_row reads.
constexpr SummaryPositions kFullRow{20, 21, 22, 23, 24, 25, 26, 27, 28, 29,
                                    31, 32, 33, 34, 35, 36, 37, 38, 39};

// A NULL column becomes an empty optional; any text is handed to parse_stored_timestamp.
Result<std::optional<Timestamp>> optional_timestamp(const Statement& row, int index) {
  VX_TRY(auto text, row.optional_text(index));
  if (!text) return std::optional<Timestamp>();
  return std::optional<Timestamp>(parse_stored_timestamp(*text));
}

// The stored status is kept as read; summaries derive theirs afterwards.
Result<SolveLibrarySummary> read_summary_columns(const Statement& row, const SummaryPositions& at) {
  // Columns 0–12 are read at fixed indices valid in both lists; the rest go through `at`, and each
  // VX_TRY passes a failed column read up as this function's error.
  SolveLibrarySummary s;
  VX_TRY(s.id, row.text(0));
  VX_TRY(s.remote_id, row.optional_text(1));
  VX_TRY(s.exact_fingerprint, row.text(2));
  VX_TRY(s.family_fingerprint, row.text(3));
  VX_TRY(s.study_id, row.optional_text(4));
  VX_TRY(s.study_name, row.optional_text(5));
  VX_TRY(auto created_at, row.text(6));
  s.created_at = parse_stored_timestamp(created_at);
  VX_TRY(auto updated_at, row.text(7));
  s.updated_at = parse_stored_timestamp(updated_at);
  VX_TRY(auto source_kind, row.text(8));
  // Unknown enum text reads as its fallback rather than failing the row.
  s.source_kind = parse_library_source_kind(source_kind);
  VX_TRY(auto sync_state, row.text(9));
  s.sync_state = parse_library_sync_state(sync_state);
  VX_TRY(auto publish_state, row.text(10));
  s.publish_state = parse_library_publish_state(publish_state);
  VX_TRY(auto solve_status, row.text(11));
  s.solve_status = parse_library_solve_status(solve_status);
  VX_TRY(auto tags, row.text(12));
  s.tags = decode_tags_column(tags);
  VX_TRY(s.final_exploitability, row.optional_real(at.final_exploitability));
  VX_TRY(auto is_true, row.int32(at.is_true_exploitability));
  // Any nonzero stored integer reads as true.
  s.is_true_exploitability = is_true != 0;
  VX_TRY(s.exploitability_label, row.text(at.exploitability_label));
  VX_TRY(s.iterations_completed, row.int64(at.iterations_completed));
  VX_TRY(s.total_iterations, row.int64(at.total_iterations));
  VX_TRY(s.elapsed_ms, row.int64(at.elapsed_ms));
  VX_TRY(s.tree_node_count, row.int64(at.tree_node_count));
  VX_TRY(s.tree_terminal_count, row.int64(at.tree_terminal_count));
  VX_TRY(s.oop_combo_count, row.int64(at.oop_combo_count));
  VX_TRY(s.ip_combo_count, row.int64(at.ip_combo_count));
  VX_TRY(s.published_lab_slug, row.optional_text(at.published_lab_slug));
  VX_TRY(s.last_synced_at, optional_timestamp(row, at.last_synced_at));
  VX_TRY(s.last_published_at, optional_timestamp(row, at.last_published_at));
  VX_TRY(s.last_sync_error, row.optional_text(at.last_sync_error));
  VX_TRY(auto runout_mode, row.text(at.runout_mode));
  s.runout_mode = parse_library_runout_mode(runout_mode);
  // The runout counts are 32-bit fields; a wider stored value keeps its low bits.
  VX_TRY(auto runouts_total, row.int64(at.runouts_total));
  // For example, a stored 4294967297 reads as 1, and a stored -1 reads as 4294967295.
  s.runouts_total = static_cast<std::uint32_t>(runouts_total);
  VX_TRY(auto runouts_used, row.int64(at.runouts_used));
  s.runouts_used = static_cast<std::uint32_t>(runouts_used);
  VX_TRY(s.runout_warning, row.optional_text(at.runout_warning));
  VX_TRY(auto quality, row.text(at.solve_quality));
  s.solve_quality = parse_solve_quality(quality);
  return s;
}

// A JSON column of the full record that does not read fails the whole row.
template <class T>
Result<T> decode_record_column(const Statement& row, int index,
                               Result<T> (*parse)(std::string_view)) {
  // A parse failure is rewritten as a text-column conversion error that carries the parser's
  // message.
  VX_TRY(auto text, row.text(index));
  auto parsed = parse(text);
  if (!parsed.ok()) return conversion_error(StorageClass::Text, 0, parsed.error().message);
  return parsed;
}

// `condition` is pasted into the SQL, so callers pass fixed text and bind the value as ?1.
std::string full_select(std::string_view condition) {
  return fmt::format("SELECT {} FROM solve_library WHERE {} LIMIT 1", kLibraryFullColumns,
                     condition);
}

// True if any remote-side field is set; a row with sync_state Synced counts even when remote_id is
// null. last_sync_error is not tested here.
bool has_remote_information(const SolveLibrarySummary& s) {
  return s.remote_id || s.source_kind == LibrarySourceKind::Synced ||
         s.sync_state != LibrarySyncState::LocalOnly ||
         s.publish_state != LibraryPublishState::NotPublished || s.published_lab_slug ||
         s.last_synced_at || s.last_published_at;
}

// The incoming values win, except that id and created_at always come from the stored row. Study
// fields and tags are filled only where the incoming ones are absent or empty. The remote group is
// copied as a whole from the stored row only when the incoming summary carries none of it. A local
// re-solve therefore keeps the sync and publish details, while an incoming summary with any remote
// field replaces the whole group.
SolveLibrarySummary merge_with_stored(const SolveLibrarySummary& incoming,
                                      const SolveLibrarySummary& stored) {
  SolveLibrarySummary n = incoming;
  const SolveLibrarySummary& e = stored;
  n.id = e.id;
  n.created_at = e.created_at;
  if (!n.study_id) n.study_id = e.study_id;
  if (!n.study_name) n.study_name = e.study_name;
  if (n.tags.empty()) n.tags = e.tags;
  if (has_remote_information(e) && !has_remote_information(incoming)) {
    n.remote_id = e.remote_id;
    n.source_kind = e.source_kind;
    n.sync_state = e.sync_state;
    n.publish_state = e.publish_state;
    n.published_lab_slug = e.published_lab_slug;
    n.last_synced_at = e.last_synced_at;
    n.last_published_at = e.last_published_at;
    n.last_sync_error = e.last_sync_error;
  }
  // Derived after the remote group is chosen, so it agrees with the sync state being written:
  // incoming ExactLocal over stored Synced gives ExactSynced.
  n.solve_status = solve_status_for_sync_state(n.solve_status, n.sync_state);
  return n;
}

// Trims Unicode white space (the ASCII blanks, NEL, NBSP and the Unicode
// space separators) from both ends of UTF-8 text.
std::size_t white_space_length(std::string_view text, std::size_t at, bool backwards) {
  // Checked only after the single-byte blanks; a match returns the sequence's byte length, so the
  // callers step over whole characters.
  static constexpr std::string_view kMultiByte[] = {
      "\xC2\x85",     "\xC2\xA0",     "\xE1\x9A\x80", "\xE2\x80\x80", "\xE2\x80\x81",
      "\xE2\x80\x82", "\xE2\x80\x83", "\xE2\x80\x84", "\xE2\x80\x85", "\xE2\x80\x86",
      "\xE2\x80\x87", "\xE2\x80\x88", "\xE2\x80\x89", "\xE2\x80\x8A", "\xE2\x80\xA8",
      "\xE2\x80\xA9", "\xE2\x80\xAF", "\xE2\x81\x9F", "\xE3\x80\x80"};
  // Backwards, the piece must end at `at`, occupying [at - size, at); the size guard stops the
  // start from going below zero. Forwards, substr clamps at the end, so a short tail just fails to
  // match.
  auto matches = [&](std::string_view piece) {
    if (backwards) {
      return at >= piece.size() && text.substr(at - piece.size(), piece.size()) == piece;
    }
    return text.substr(at, piece.size()) == piece;
  };
  // Each ASCII blank is one byte long.
  for (std::string_view blank : {"\t", "\n", "\v", "\f", "\r", " "}) {
    if (matches(blank)) return 1;
  }
  for (std::string_view blank : kMultiByte) {
    if (matches(blank)) return blank.size();
  }
  // Zero means no white space at this position, which ends both trimming loops.
  return 0;
}

std::string_view trim_unicode_white_space(std::string_view text) {
  std::size_t begin = 0;
  // Consumes whole white-space sequences from the front until one fails to match.
  while (begin < text.size()) {
    std::size_t n = white_space_length(text, begin, /*backwards=*/false);
    if (n == 0) break;
    begin += n;
  }
  std::size_t end = text.size();
  // `end > begin` keeps the backward scan from crossing the front trim, so text made only of
  // blanks gives an empty view. For " \t ab ", begin reaches 3 and end 5, giving "ab".
  while (end > begin) {
    std::size_t n = white_space_length(text, end, /*backwards=*/true);
    if (n == 0) break;
    end -= n;
  }
  // A view into the caller's text, valid only while that text lives.
  return text.substr(begin, end - begin);
}

}  // namespace

// Summaries show the derived status, unlike full records read by read_library_record_row.
Result<SolveLibrarySummary> read_library_summary_row(const Statement& row) {
  VX_TRY(SolveLibrarySummary summary, read_summary_columns(row, kSummaryRow));
  summary.solve_status = solve_status_for_sync_state(summary.solve_status, summary.sync_state);
  return summary;
}

// The status is kept as stored here. The JSON parts sit at 13–19 and last_error at 30 in
// kLibraryFullColumns; any part that fails to parse fails the whole record.
Result<SolveLibraryRecord> read_library_record_row(const Statement& row) {
  SolveLibraryRecord record;
  VX_TRY(record.summary, read_summary_columns(row, kFullRow));
  VX_TRY(record.spot, decode_record_column(row, 13, &parse_spot_column));
  VX_TRY(record.tree, decode_record_column(row, 14, &parse_tree_column));
  VX_TRY(record.range_oop, decode_record_column(row, 15, &parse_range_column));
  VX_TRY(record.range_ip, decode_record_column(row, 16, &parse_range_column));
  VX_TRY(record.state, decode_record_column(row, 17, &solver::parse_solve_state_json));
  VX_TRY(record.strategy, decode_record_column(row, 18, &solver::parse_strategy_map_json));
  VX_TRY(record.ev, decode_record_column(row, 19, &solver::parse_ev_map_json));
  VX_TRY(record.last_error, row.optional_text(30));
  return record;
}

Result<std::optional<SolveLibraryRecord>> load_library_record_by_id(Database& database,
                                                                    std::string_view id) {
  return load_one<SolveLibraryRecord>(database, full_select("id = ?1"), {sql_text(std::string(id))},
                                      read_library_record_row);
}

Result<std::optional<SolveLibraryRecord>> load_library_record_by_fingerprint(
    Database& database, std::string_view exact_fingerprint) {
  return load_one<SolveLibraryRecord>(database, full_select("exact_fingerprint = ?1"),
                                      {sql_text(std::string(exact_fingerprint))},
                                      read_library_record_row);
}

Result<std::optional<SolveLibrarySummary>> load_library_summary_by_fingerprint(
    Database& database, std::string_view exact_fingerprint) {
  // Skips the JSON columns, so finding a summary does not read the tree or the maps.
  std::string sql = fmt::format("SELECT {} FROM solve_library WHERE exact_fingerprint = ?1 LIMIT 1",
                                kLibrarySummaryColumns);
  return load_one<SolveLibrarySummary>(database, sql, {sql_text(std::string(exact_fingerprint))},
                                       read_library_summary_row);
}

Result<std::vector<SolveLibrarySummary>> load_related_library_summaries(
    Database& database, std::string_view family_fingerprint, std::string_view exact_fingerprint,
    std::int64_t limit) {
  // The same family without the exact spot, newest update first, with at most `limit` rows bound
  // as ?3.
  std::string sql = fmt::format(
      "SELECT {} FROM solve_library WHERE family_fingerprint = ?1 AND exact_fingerprint <> ?2 "
      "ORDER BY updated_at DESC LIMIT ?3",
      kLibrarySummaryColumns);
  return load_list<SolveLibrarySummary>(database, sql,
                                        {sql_text(std::string(family_fingerprint)),
                                         sql_text(std::string(exact_fingerprint)), SqlValue(limit)},
                                        read_library_summary_row);
}

// The clause begins with " AND", so WHERE 1=1 keeps the SQL valid when it is empty; its
// placeholders start at ?1 to match `values`. No row counts as 0.
Result<std::int64_t> count_library_records(Database& database, std::string_view clause,
                                           const std::vector<SqlValue>& values) {
  VX_TRY(std::optional<std::int64_t> count,
         load_one<std::int64_t>(
             database, fmt::format("SELECT COUNT(*) FROM solve_library WHERE 1=1{}", clause),
             values, [](const Statement& row) { return row.int64(0); }));
  return count.value_or(0);
}

Result<std::vector<SolveLibrarySummary>> query_library_summaries(
    Database& database, std::string_view sql, const std::vector<SqlValue>& values,
    std::int64_t limit, std::int64_t offset) {
  // Limit and offset are appended after the filter values, so `sql` must number them n+1 and n+2,
  // as list_library_records does.
  std::vector<SqlValue> bound = values;
  bound.emplace_back(limit);
  bound.emplace_back(offset);
  return load_list<SolveLibrarySummary>(database, sql, bound, read_library_summary_row);
}

namespace {

// The values of every column of a library row, in kLibraryFullColumns order.
// The counts keep their bits: the columns are signed, the fields were
// unsigned when the record was built.
// `s` and `tree` stand in for the record's own summary and tree; the strategy
// and EV columns come ready.
std::vector<SqlValue> library_row_values(const SolveLibrarySummary& s,
                                         const SolveLibraryRecord& record, SqlValue tree,
                                         SqlValue strategy, SqlValue ev) {
  // An absent time binds as NULL, and a present one as its stored text.
  auto optional_time = [](const std::optional<Timestamp>& t) -> SqlValue {
    if (!t) return SqlNull{};
    return sql_text(format_stored_timestamp(*t));
  };
  // The order must match kLibraryFullColumns exactly, because the upsert binds ?i to the i-th
  // column. last_error comes from the record and not from `s`.
  return {
      sql_text(s.id),
      sql_optional_text(s.remote_id),
      sql_text(s.exact_fingerprint),
      sql_text(s.family_fingerprint),
      sql_optional_text(s.study_id),
      sql_optional_text(s.study_name),
      sql_text(format_stored_timestamp(s.created_at)),
      sql_text(format_stored_timestamp(s.updated_at)),
      sql_text(std::string(library_source_kind_text(s.source_kind))),
      sql_text(std::string(library_sync_state_text(s.sync_state))),
      sql_text(std::string(library_publish_state_text(s.publish_state))),
      sql_text(std::string(library_solve_status_text(s.solve_status))),
      sql_text(write_string_list_json(s.tags)),
      sql_text(spot_column_text(record.spot)),
      std::move(tree),
      sql_text(range_column_text(record.range_oop)),
      sql_text(range_column_text(record.range_ip)),
      sql_text(solver::write_solve_state_json(record.state)),
      std::move(strategy),
      std::move(ev),
      sql_optional_real(s.final_exploitability),
      sql_bool(s.is_true_exploitability),
      sql_text(s.exploitability_label),
      SqlValue(s.iterations_completed),
      SqlValue(s.total_iterations),
      SqlValue(s.elapsed_ms),
      SqlValue(s.tree_node_count),
      SqlValue(s.tree_terminal_count),
      SqlValue(s.oop_combo_count),
      SqlValue(s.ip_combo_count),
      sql_optional_text(record.last_error),
      sql_optional_text(s.published_lab_slug),
      optional_time(s.last_synced_at),
      optional_time(s.last_published_at),
      sql_optional_text(s.last_sync_error),
      sql_text(std::string(library_runout_mode_text(s.runout_mode))),
      SqlValue(static_cast<std::int64_t>(s.runouts_total)),
      SqlValue(static_cast<std::int64_t>(s.runouts_used)),
      sql_optional_text(s.runout_warning),
      sql_text(std::string(solve_quality_text(s.solve_quality))),
  };
}

// The summary that reading back a row written from `s` gives: the times at
// the stored precision and the status as summaries derive it.
SolveLibrarySummary summary_as_stored(SolveLibrarySummary s) {
  // A round trip through the stored text, so the returned times carry only the precision a read
  // would give back.
  auto stored_time = [](Timestamp t) { return parse_stored_timestamp(format_stored_timestamp(t)); };
  s.created_at = stored_time(s.created_at);
  s.updated_at = stored_time(s.updated_at);
  if (s.last_synced_at) s.last_synced_at = stored_time(*s.last_synced_at);
  if (s.last_published_at) s.last_published_at = stored_time(*s.last_published_at);
  // Tags also take the round trip through their JSON column form.
  s.tags = decode_tags_column(write_string_list_json(s.tags));
  // SQLite stores a NaN as NULL.
  if (s.final_exploitability && std::isnan(*s.final_exploitability)) s.final_exploitability.reset();
  // Derived as read_library_summary_row derives it, so the result matches a summary read.
  s.solve_status = solve_status_for_sync_state(s.solve_status, s.sync_state);
  return s;
}

// Inserts a row, or rewrites every column of the row with the same exact
// fingerprint but its id, fingerprints and creation time.
std::string upsert_library_sql() {
  // Builds "?1, ?2, …, ?40", one placeholder per column.
  std::string placeholders;
  for (int i = 1; i <= 40; ++i) placeholders += fmt::format("{}?{}", i == 1 ? "" : ", ", i);
  std::string assignments;
  std::string_view columns = kLibraryFullColumns;
  std::size_t start = 0;
  // Splits the list on ", "; the last name runs to the end, and start then passes the size, which
  // ends the loop.
  while (start < columns.size()) {
    std::size_t end = columns.find(", ", start);
    if (end == std::string_view::npos) end = columns.size();
    std::string_view column = columns.substr(start, end - start);
    start = end + 2;
    // These four keep their stored values on conflict, so a re-solve under a different family
    // fingerprint leaves the stored one in place.
    if (column == "id" || column == "exact_fingerprint" || column == "family_fingerprint" ||
        column == "created_at") {
      continue;
    }
    // In SQLite's upsert, `excluded.col` is the value the rejected insert proposed for that
    // column.
    assignments +=
        fmt::format("{}{} = excluded.{}", assignments.empty() ? "" : ", ", column, column);
  }
  // SQLite accepts this conflict target only when a unique constraint covers exact_fingerprint.
  return fmt::format(
      "INSERT INTO solve_library ({}) VALUES ({}) ON CONFLICT(exact_fingerprint) DO UPDATE SET "
      "{}",
      kLibraryFullColumns, placeholders, assignments);
}

}  // namespace

// Writes the record as given, with no merge, no quality guard and no read-back; the tree and maps
// are serialised inside the callback.
Status upsert_library_row(Database& database, const SolveLibraryRecord& record) {
  ResultSaveWait save_wait;
  return without_count(run_write(database, upsert_library_sql(), [&] {
    return library_row_values(record.summary, record, sql_text(tree_column_text(record.tree)),
                              sql_text(solver::write_strategy_map_json(record.strategy)),
                              sql_text(solver::write_ev_map_json(record.ev)));
  }));
}

// Placeholders are numbered by the values added so far. A quality filter plus a search gives " AND
// solve_quality = ?1 AND (study_name LIKE ?2 OR exact_fingerprint LIKE ?3)". A study name matches
// anywhere in it, while a fingerprint must start with the search text. A search that trims to
// nothing adds no condition.
LibraryListClause build_library_list_clause(const SolveLibraryListFilter& filter) {
  LibraryListClause out;
  auto next = [&]() { return out.values.size() + 1; };
  if (filter.solve_quality) {
    out.clause += fmt::format(" AND solve_quality = ?{}", next());
    out.values.push_back(sql_text(std::string(solve_quality_text(*filter.solve_quality))));
  }
  if (filter.runout_mode) {
    out.clause += fmt::format(" AND runout_mode = ?{}", next());
    out.values.push_back(sql_text(std::string(library_runout_mode_text(*filter.runout_mode))));
  }
  if (filter.study_id) {
    out.clause += fmt::format(" AND study_id = ?{}", next());
    out.values.push_back(sql_text(*filter.study_id));
  }
  if (filter.search) {
    std::string_view trimmed = trim_unicode_white_space(*filter.search);
    if (!trimmed.empty()) {
      std::size_t k = next();
      out.clause +=
          fmt::format(" AND (study_name LIKE ?{} OR exact_fingerprint LIKE ?{})", k, k + 1);
      out.values.push_back(sql_text(fmt::format("%{}%", trimmed)));
      out.values.push_back(sql_text(fmt::format("{}%", trimmed)));
    }
  }
  return out;
}

Result<SolveLibraryPage> list_library_records(Database& database,
                                              const SolveLibraryListFilter& filter) {
  // A given limit is capped at kMaxLibraryPageSize, and an absent one uses the default; an
  // explicit 0 gives an empty page while total still counts every match.
  std::uint32_t size =
      filter.limit ? std::min(*filter.limit, kMaxLibraryPageSize) : kDefaultLibraryPageSize;
  std::uint32_t offset = filter.offset.value_or(0);
  LibraryListClause clause = build_library_list_clause(filter);
  // Counted with the same clause and values, so total covers all matches and not only this page.
  VX_TRY(std::int64_t total, count_library_records(database, clause.clause, clause.values));
  std::size_t n = clause.values.size();
  std::string sql = fmt::format(
      "SELECT {} FROM solve_library WHERE 1=1{} ORDER BY updated_at DESC LIMIT ?{} OFFSET ?{}",
      kLibrarySummaryColumns, clause.clause, n + 1, n + 2);
  VX_TRY(auto items, query_library_summaries(database, sql, clause.values, size, offset));
  SolveLibraryPage page;
  page.items = std::move(items);
  // A negative count is clamped to 0 before it becomes unsigned.
  page.total = total < 0 ? 0 : static_cast<std::uint64_t>(total);
  return page;
}

// Two independent queries; related summaries are listed even when there is no exact match.
Result<SolveLibraryLookup> lookup_library_records(Database& database,
                                                  std::string_view exact_fingerprint,
                                                  std::string_view family_fingerprint) {
  SolveLibraryLookup lookup;
  lookup.exact_fingerprint = std::string(exact_fingerprint);
  lookup.family_fingerprint = std::string(family_fingerprint);
  VX_TRY(lookup.exact, load_library_summary_by_fingerprint(database, exact_fingerprint));
  VX_TRY(lookup.related, load_related_library_summaries(database, family_fingerprint,
                                                        exact_fingerprint, kRelatedLibraryLimit));
  return lookup;
}

Result<SolveLibraryRecord> upsert_library_record(Database& database,
                                                 const SolveLibraryRecord& record) {
  ResultSaveWait save_wait;
  const std::string& fingerprint = record.summary.exact_fingerprint;
  // Loads the full stored record, so the early return below can hand it back as it is.
  VX_TRY(auto stored, load_library_record_by_fingerprint(database, fingerprint));
  SolveLibraryRecord row = record;
  if (stored) {
    // The stored row is kept only when the new solve is Incomplete and the stored one is not;
    // nothing is written then. An incomplete solve over an incomplete one still overwrites it.
    if (record.summary.solve_quality == SolveQuality::Incomplete &&
        stored->summary.solve_quality != SolveQuality::Incomplete) {
      VX_WARN(kLogTarget,
              "Kept the stored {} solve for fingerprint {}: the new solve is incomplete "
              "(no iteration ran or it failed)",
              solve_quality_text(stored->summary.solve_quality), fingerprint);
      return std::move(*stored);
    }
    // Only the summary is merged; the spot, tree, ranges, state, maps and last_error come from the
    // incoming record.
    row.summary = merge_with_stored(record.summary, stored->summary);
  }
  VX_CHECK(upsert_library_row(database, row));
  // Read back so the result shows what the row now holds, including the stored id, creation time
  // and family fingerprint kept on conflict.
  VX_TRY(auto written, load_library_record_by_fingerprint(database, fingerprint));
  if (!written) {
    return make_error(
        fmt::format("Solve library row missing after upsert for fingerprint {}", fingerprint));
  }
  return std::move(*written);
}

Result<SolveLibrarySummary> upsert_library_record_texts(
    Database& database, const SolveLibraryRecord& record,
    const std::shared_ptr<const std::string>& tree_text, const solver::SolveResultTexts& texts) {
  ResultSaveWait save_wait;
  const std::string& fingerprint = record.summary.exact_fingerprint;
  // Loads only the summary, which spares reading the large JSON columns.
  VX_TRY(auto stored, load_library_summary_by_fingerprint(database, fingerprint));
  SolveLibrarySummary summary = record.summary;
  if (stored) {
    if (record.summary.solve_quality == SolveQuality::Incomplete &&
        stored->solve_quality != SolveQuality::Incomplete) {
      VX_WARN(kLogTarget,
              "Kept the stored {} solve for fingerprint {}: the new solve is incomplete "
              "(no iteration ran or it failed)",
              solve_quality_text(stored->solve_quality), fingerprint);
      // The stored summary comes back with its status already derived by read_library_summary_row.
      return std::move(*stored);
    }
    summary = merge_with_stored(record.summary, *stored);
  }
  // The tree and map texts are bound from the shared strings without serialising again; the spot,
  // ranges and state are still written from `record`.
  VX_CHECK(without_count(run_write(database, upsert_library_sql(), [&] {
    return library_row_values(summary, record, SqlSharedText(tree_text),
                              SqlSharedText(texts.strategy), SqlSharedText(texts.ev));
  })));
  // The row is not read back: its summary columns stand behind the tree and
  // the maps, and reaching them would read those hundreds of megabytes again.
  return summary_as_stored(summary);
}

Result<std::optional<SolveCheckpoint>> load_latest_checkpoint(Database& database,
                                                              std::string_view config_hash) {
  // Only the newest checkpoint by created_at for this hash; both data columns are read as raw
  // bytes.
  return load_one<SolveCheckpoint>(
      database,
      "SELECT iteration, regret_data, cumulative_data, cumulative_weight\nFROM "
      "solve_checkpoints\nWHERE config_hash = ?1\nORDER BY created_at DESC\nLIMIT 1",
      {sql_text(std::string(config_hash))}, [](const Statement& row) -> Result<SolveCheckpoint> {
        SolveCheckpoint checkpoint;
        VX_TRY(checkpoint.iteration, row.int64(0));
        VX_TRY(checkpoint.regret_data, row.blob(1));
        VX_TRY(checkpoint.cumulative_data, row.blob(2));
        VX_TRY(checkpoint.cumulative_weight, row.real(3));
        return checkpoint;
      });
}

}  // namespace veltraxin::persistence
