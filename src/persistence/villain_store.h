#pragma once
// Opponents met in imported hands (table `villains`, one row per room tag and
// alias) and their statistics snapshots (table `villain_stats`, one row per
// villain, replaced whole on each refresh). Every operation takes the
// database lock for its own statements only and opens no transaction.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "persistence/db.h"
#include "persistence/statement.h"
#include "villains/villain_profile.h"

namespace veltraxin::persistence {

// Records one sighting of (site, alias): the first creates the row with
// `hands_observed` 1, later ones move `last_seen` to `seen_at` (even when it
// is earlier) and add 1; `first_seen` and `is_anonymous` keep their first
// values. Answers the player's id, the same for a new and a known player.
Result<std::int64_t> upsert_villain_sighting(Database& database, std::string_view site,
                                             std::string_view alias, std::string_view seen_at,
                                             std::int64_t is_anonymous);

// The sighting's write alone, on a connection whose lock the caller holds
// (a caller writing a hand and its sightings in one transaction).
Status record_villain_sighting(sqlite3* connection, std::string_view site, std::string_view alias,
                               std::string_view seen_at, std::int64_t is_anonymous);

Result<std::optional<villains::VillainProfile>> load_villain_by_id(Database& database,
                                                                   std::int64_t id);

// Site and alias compared exactly, letter case included.
Result<std::optional<villains::VillainProfile>> load_villain_by_alias(Database& database,
                                                                      std::string_view site,
                                                                      std::string_view alias);

Result<std::optional<villains::VillainStats>> load_villain_stats(Database& database,
                                                                 std::int64_t villain_id);

// Inserts the villain's statistics or replaces every column of its row.
Status upsert_villain_stats_row(Database& database, const villains::VillainStats& stats);

// The villain list's statement and its bound values. Only
// build_villain_list_query makes one, so the list never runs SQL text that
// came from outside; the filter's texts travel as bound values.
class VillainListQuery {
 public:
  const std::string& sql() const { return sql_; }
  const std::vector<SqlValue>& values() const { return values_; }

 private:
  friend VillainListQuery build_villain_list_query(const villains::VillainFilter& filter);
  VillainListQuery(std::string sql, std::vector<SqlValue> values)
      : sql_(std::move(sql)), values_(std::move(values)) {}

  std::string sql_;
  std::vector<SqlValue> values_;
};

inline constexpr std::uint32_t kVillainListLimit = 5000;

// Most recently seen first, at most `limit` rows (5000 when none, never
// more). `alias_contains` matches its text literally, letter case ignored for
// ASCII: the pattern's own `%`, `_` and `\` are escaped.
VillainListQuery build_villain_list_query(const villains::VillainFilter& filter);

Result<std::vector<villains::VillainSummary>> query_villain_rows(Database& database,
                                                                 const VillainListQuery& query);

// Row readers. A time column that is not RFC 3339 text fails the read with a
// conversion error on that column; there is no fallback to the current time,
// which would pass a damaged row off as a fresh sighting.
Result<villains::VillainProfile> read_villain_row(const Statement& row);
Result<villains::VillainStats> read_villain_stats_row(const Statement& row);
Result<villains::VillainSummary> read_villain_summary_row(const Statement& row);

}  // namespace veltraxin::persistence
