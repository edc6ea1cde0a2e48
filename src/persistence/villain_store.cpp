/*
 * Reads and writes the villains and villain_stats tables. The fixed SQL texts list their columns
 * in the order the row readers read them by index; the readers fail on the first bad column.
 * Timestamps must parse strictly, and counts must fit in 32 bits. A sighting is an upsert followed
 * by an id lookup, both on one connection hold. The villain list is built from a filter as SQL
 * with numbered placeholders plus its bound values, and query_villain_rows then runs it.
 */
#include "persistence/villain_store.h"

#include <fmt/format.h>

#include <limits>

#include "json/timestamp.h"
#include "persistence/row_queries.h"
#include "persistence/stored_timestamp.h"

namespace veltraxin::persistence {

namespace {

using villains::VillainFilter;
using villains::VillainProfile;
using villains::VillainStats;
using villains::VillainSummary;

// The trailing space lets a WHERE clause be appended directly. Column positions 0 to 6 are the
// indices read_villain_row reads.
constexpr std::string_view kVillainColumns =
    "SELECT id, site, alias, first_seen, last_seen, hands_observed, is_anonymous FROM villains ";

// Column positions 0 to 11 match read_villain_stats_row.
constexpr std::string_view kStatsSelect =
    "SELECT villain_id, updated_at, sample_size, vpip, pfr, three_bet, fold_to_3bet, cbet_flop, "
    "fold_to_cbet, aggression_factor, by_position_json, by_format_json FROM villain_stats "
    "WHERE villain_id = ?1 LIMIT 1";

// The conflict target needs a unique constraint on villain_id. On conflict, every column except
// villain_id takes the new value, so NULL statistics overwrite stored ones.
constexpr std::string_view kStatsUpsert =
    "INSERT INTO villain_stats (villain_id, updated_at, sample_size, vpip, pfr, three_bet, "
    "fold_to_3bet, cbet_flop, fold_to_cbet, aggression_factor, by_position_json, by_format_json) "
    "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12) "
    "ON CONFLICT(villain_id) DO UPDATE SET updated_at = excluded.updated_at, "
    "sample_size = excluded.sample_size, vpip = excluded.vpip, pfr = excluded.pfr, "
    "three_bet = excluded.three_bet, fold_to_3bet = excluded.fold_to_3bet, "
    "cbet_flop = excluded.cbet_flop, fold_to_cbet = excluded.fold_to_cbet, "
    "aggression_factor = excluded.aggression_factor, "
    "by_position_json = excluded.by_position_json, by_format_json = excluded.by_format_json";

// ?3 fills both first_seen and last_seen on insert. On a (site, alias) conflict, only last_seen
// and the counter change.
constexpr std::string_view kSightingUpsert =
    "INSERT INTO villains (site, alias, first_seen, last_seen, hands_observed, is_anonymous) "
    "VALUES (?1, ?2, ?3, ?3, 1, ?4) ON CONFLICT(site, alias) DO UPDATE SET "
    "last_seen = excluded.last_seen, hands_observed = hands_observed + 1";

constexpr std::string_view kIdByAlias = "SELECT id FROM villains WHERE site = ?1 AND alias = ?2 LIMIT 1";

// An RFC 3339 time column, read strictly.
Result<Timestamp> time_column(const Statement& row, int index) {
  // The strict parser alone decides the value. The lenient json parser is consulted only to word
  // the error: if it accepts text the strict one refused, the message is "input contains invalid
  // characters"; otherwise it is the lenient parser's own message.
  VX_TRY(std::string text, row.text(index));
  if (auto instant = parse_rfc3339(text)) return *instant;
  auto lenient = json::parse_rfc3339(text);
  return conversion_error(StorageClass::Text, index,
                          lenient.ok() ? "input contains invalid characters"
                                       : lenient.error().message);
}

// Accepts 0 through 4294967295. For example, -1 in column 5 fails with "Integer -1 out of range at
// index 5".
Result<std::uint32_t> count_column(const Statement& row, int index) {
  VX_TRY(std::int64_t value, row.int64(index));
  if (value < 0 || value > std::numeric_limits<std::uint32_t>::max()) {
    return make_error(fmt::format("Integer {} out of range at index {}", value, index));
  }
  return static_cast<std::uint32_t>(value);
}

// "alias LIKE" with the text taken literally: backslash is the escape.
std::string like_contains_pattern(std::string_view text) {
  std::string pattern = "%";
  for (char c : text) {
    if (c == '\\' || c == '%' || c == '_') pattern += '\\';
    pattern += c;
  }
  pattern += '%';
  return pattern;
}

}  // namespace

Result<VillainProfile> read_villain_row(const Statement& row) {
  VillainProfile villain;
  VX_TRY(villain.id, row.int64(0));
  VX_TRY(villain.site, row.text(1));
  VX_TRY(villain.alias, row.text(2));
  VX_TRY(villain.first_seen, time_column(row, 3));
  VX_TRY(villain.last_seen, time_column(row, 4));
  VX_TRY(villain.hands_observed, count_column(row, 5));
  VX_TRY(std::int64_t anonymous, row.int64(6));
  // Any non-zero value counts as anonymous, not only 1.
  villain.is_anonymous = anonymous != 0;
  return villain;
}

Result<VillainStats> read_villain_stats_row(const Statement& row) {
  VillainStats stats;
  VX_TRY(stats.villain_id, row.int64(0));
  VX_TRY(stats.updated_at, time_column(row, 1));
  VX_TRY(stats.sample_size, count_column(row, 2));
  // The optional readers let NULL columns come back as none.
  VX_TRY(stats.vpip, row.optional_real(3));
  VX_TRY(stats.pfr, row.optional_real(4));
  VX_TRY(stats.three_bet, row.optional_real(5));
  VX_TRY(stats.fold_to_3bet, row.optional_real(6));
  VX_TRY(stats.cbet_flop, row.optional_real(7));
  VX_TRY(stats.fold_to_cbet, row.optional_real(8));
  VX_TRY(stats.aggression_factor, row.optional_real(9));
  VX_TRY(stats.by_position_json, row.optional_text(10));
  VX_TRY(stats.by_format_json, row.optional_text(11));
  return stats;
}

// This column order matches the SELECT that build_villain_list_query writes, not kVillainColumns.
Result<VillainSummary> read_villain_summary_row(const Statement& row) {
  VillainSummary summary;
  VX_TRY(summary.id, row.int64(0));
  VX_TRY(summary.site, row.text(1));
  VX_TRY(summary.alias, row.text(2));
  VX_TRY(summary.hands_observed, count_column(row, 3));
  VX_TRY(std::int64_t anonymous, row.int64(4));
  summary.is_anonymous = anonymous != 0;
  VX_TRY(summary.last_seen, time_column(row, 5));
  return summary;
}

Status record_villain_sighting(sqlite3* connection, std::string_view site, std::string_view alias,
                               std::string_view seen_at, std::int64_t is_anonymous) {
  // Prepared anew on each call. Site, alias and time are copied into owned strings for binding.
  VX_TRY(Statement upsert, Statement::prepare(connection, kSightingUpsert));
  VX_CHECK(upsert.bind_all({sql_text(std::string(site)), sql_text(std::string(alias)),
                            sql_text(std::string(seen_at)), SqlValue(is_anonymous)}));
  // The changed-row count is read only so a failed execution is reported; its value is discarded.
  VX_TRY(std::int64_t changed, upsert.execute());
  (void)changed;
  return {};
}

Result<std::int64_t> upsert_villain_sighting(Database& database, std::string_view site,
                                             std::string_view alias, std::string_view seen_at,
                                             std::int64_t is_anonymous) {
  // Both statements under one hold of the lock, so the id read back is the
  // row this sighting touched.
  return database.with_connection([&](sqlite3* connection) -> Result<std::int64_t> {
    VX_CHECK(record_villain_sighting(connection, site, alias, seen_at, is_anonymous));
    VX_TRY(Statement select, Statement::prepare(connection, kIdByAlias));
    VX_CHECK(select.bind_all({sql_text(std::string(site)), sql_text(std::string(alias))}));
    VX_TRY(bool found, select.step());
    // If the lookup does not find the row the upsert just wrote, the call fails instead of
    // answering an id.
    if (!found) return make_error("Query returned no rows");
    return select.int64(0);
  });
}

Result<std::optional<VillainProfile>> load_villain_by_id(Database& database, std::int64_t id) {
  std::string sql = std::string(kVillainColumns) + "WHERE id = ?1 LIMIT 1";
  return load_one<VillainProfile>(database, sql, {SqlValue(id)}, read_villain_row);
}

Result<std::optional<VillainProfile>> load_villain_by_alias(Database& database,
                                                            std::string_view site,
                                                            std::string_view alias) {
  std::string sql = std::string(kVillainColumns) + "WHERE site = ?1 AND alias = ?2 LIMIT 1";
  return load_one<VillainProfile>(
      database, sql, {sql_text(std::string(site)), sql_text(std::string(alias))},
      read_villain_row);
}

Result<std::optional<VillainStats>> load_villain_stats(Database& database,
                                                       std::int64_t villain_id) {
  return load_one<VillainStats>(database, kStatsSelect, {SqlValue(villain_id)},
                                read_villain_stats_row);
}

Status upsert_villain_stats_row(Database& database, const VillainStats& stats) {
  // The values' order is the order of placeholders ?1 to ?12. sample_size is widened to int64 for
  // binding, and the row count the write reports is dropped.
  return without_count(run_write(database, kStatsUpsert, [&] {
    return std::vector<SqlValue>{
        SqlValue(stats.villain_id),
        sql_text(format_stored_timestamp(stats.updated_at)),
        SqlValue(static_cast<std::int64_t>(stats.sample_size)),
        sql_optional_real(stats.vpip),
        sql_optional_real(stats.pfr),
        sql_optional_real(stats.three_bet),
        sql_optional_real(stats.fold_to_3bet),
        sql_optional_real(stats.cbet_flop),
        sql_optional_real(stats.fold_to_cbet),
        sql_optional_real(stats.aggression_factor),
        sql_optional_text(stats.by_position_json),
        sql_optional_text(stats.by_format_json),
    };
  }));
}

VillainListQuery build_villain_list_query(const VillainFilter& filter) {
  std::vector<std::string> clauses;
  std::vector<SqlValue> values;
  // Each placeholder number equals its value's position after the push. With site and min_hands
  // set, the clauses are "site = ?1" and "hands_observed >= ?2", and the limit becomes ?3.
  auto next = [&] { return values.size() + 1; };
  if (filter.site) {
    clauses.push_back(fmt::format("site = ?{}", next()));
    values.push_back(sql_text(*filter.site));
  }
  if (filter.alias_contains) {
    clauses.push_back(fmt::format("alias LIKE ?{} COLLATE NOCASE ESCAPE '\\'", next()));
    values.push_back(sql_text(like_contains_pattern(*filter.alias_contains)));
  }
  if (filter.min_hands) {
    clauses.push_back(fmt::format("hands_observed >= ?{}", next()));
    values.emplace_back(std::in_place_type<std::int64_t>, *filter.min_hands);
  }
  // This clause binds no value, so the numbering of later placeholders is unchanged.
  if (filter.include_anonymous == false) clauses.emplace_back("is_anonymous = 0");

  std::string sql = "SELECT id, site, alias, hands_observed, is_anonymous, last_seen FROM villains ";
  // With no clauses there is no WHERE. Otherwise the first clause follows WHERE and the rest are
  // joined by AND.
  for (std::size_t i = 0; i < clauses.size(); ++i) sql += (i == 0 ? "WHERE " : " AND ") + clauses[i];
  sql += fmt::format(" ORDER BY last_seen DESC LIMIT ?{}", next());
  // A requested limit is kept only below 5000: 200 stays 200, while 9000 or no limit give 5000. A
  // limit of 0 passes through and yields no rows.
  const std::uint32_t limit =
      filter.limit && *filter.limit < kVillainListLimit ? *filter.limit : kVillainListLimit;
  values.emplace_back(std::in_place_type<std::int64_t>, limit);
  return VillainListQuery(std::move(sql), std::move(values));
}

Result<std::vector<VillainSummary>> query_villain_rows(Database& database,
                                                       const VillainListQuery& query) {
  // Unlike some list reads, a failing row is reported as its reader said.
  return database.with_connection([&](sqlite3* connection) -> Result<std::vector<VillainSummary>> {
    VX_TRY(Statement statement, Statement::prepare(connection, query.sql()));
    VX_CHECK(statement.bind_all(query.values()));
    std::vector<VillainSummary> rows;
    // Steps until the statement reports no more rows. A reader error returns at once, and the rows
    // gathered so far are dropped.
    for (;;) {
      VX_TRY(bool more, statement.step());
      if (!more) return rows;
      VX_TRY(VillainSummary row, read_villain_summary_row(statement));
      rows.push_back(std::move(row));
    }
  });
}

}  // namespace veltraxin::persistence
