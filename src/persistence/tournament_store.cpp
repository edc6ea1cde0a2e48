/*
 * Persists tournament prize pools and user-edited payout structures. Prize pools are keyed by
 * lobby and upserted, so a later save replaces the amount and currency but keeps the first
 * created_at. A user structure is loaded as the newest user-sourced row for a site and format.
 * Each column is checked for its storage class, and the payout list is reordered if it is stored
 * out of order. The structure upsert overwrites only rows whose source is user and reports an
 * error when the conflicting row has another source.
 */
#include "persistence/tournament_store.h"

#include <fmt/format.h>

#include <cmath>
#include <limits>
#include <vector>

#include "core/log.h"
#include "icm/payout_list.h"
#include "persistence/row_queries.h"
#include "persistence/statement.h"
#include "persistence/stored_timestamp.h"

namespace veltraxin::persistence {

// ---- Prize pools

Result<std::optional<TournamentPrizePool>> load_prize_pool(Database& database,
                                                           std::string_view lobby_id) {
  return load_one<TournamentPrizePool>(
      database, "SELECT prize_pool_cents, currency FROM tournament_prize_pools WHERE lobby_id = ?1",
      {sql_text(std::string(lobby_id))}, [](const Statement& row) -> Result<TournamentPrizePool> {
        // Cents must be stored as an integer or the row fails; the currency may be NULL.
        VX_TRY(std::int64_t cents, row.int64(0));
        VX_TRY(std::optional<std::string> currency, row.optional_text(1));
        return TournamentPrizePool{cents, std::move(currency)};
      });
}

Status upsert_prize_pool_row(Database& database, std::string_view lobby_id,
                             std::int64_t prize_pool_cents,
                             const std::optional<std::string>& currency,
                             std::string_view created_at) {
  // On a conflict only the amount and currency change; created_at keeps the value from the first
  // insert.
  return without_count(run_write(
      database,
      "INSERT INTO tournament_prize_pools (lobby_id, prize_pool_cents, currency, created_at) "
      "VALUES (?1, ?2, ?3, ?4) ON CONFLICT(lobby_id) DO UPDATE SET prize_pool_cents = "
      "excluded.prize_pool_cents, currency = excluded.currency",
      [&] {
        return std::vector<SqlValue>{sql_text(std::string(lobby_id)), SqlValue(prize_pool_cents),
                                     sql_optional_text(currency),
                                     sql_text(std::string(created_at))};
      }));
}

Status upsert_prize_pool(Database& database, std::string_view lobby_id,
                         std::int64_t prize_pool_cents,
                         const std::optional<std::string>& currency) {
  // The creation time is stamped here and passed on as stored text.
  return upsert_prize_pool_row(database, lobby_id, prize_pool_cents, currency,
                               format_stored_timestamp(now_utc()));
}

// ---- User payout structures

namespace {

constexpr std::string_view kTournamentTarget = "veltraxin_lib::commands::tournament";

Result<std::optional<std::int64_t>> optional_int64(const Statement& row, int index) {
  // Checking the storage class first lets NULL read as none, while any other non-integer value
  // still fails inside int64.
  if (row.storage_class(index) == StorageClass::Null) return std::optional<std::int64_t>();
  VX_TRY(std::int64_t value, row.int64(index));
  return std::optional<std::int64_t>(value);
}

Result<std::optional<std::int32_t>> optional_int32(const Statement& row, int index) {
  if (row.storage_class(index) == StorageClass::Null) return std::optional<std::int32_t>();
  VX_TRY(std::int32_t value, row.int32(index));
  return std::optional<std::int32_t>(value);
}

// `seat_value` has REAL affinity, so the whole number of cents the upsert binds
// comes back as a REAL; a whole value within range reads as that integer. A
// fraction of a cent is no seat value, and is refused like any wrong type.
Result<std::optional<std::int64_t>> optional_whole_cents(const Statement& row, int index) {
  // A cell that is not REAL goes through the integer path, so INTEGER and NULL read as usual.
  if (row.storage_class(index) != StorageClass::Real) return optional_int64(row, index);
  VX_TRY(double value, row.real(index));
  // 2^63 is exactly representable as a double, so the range is half-open: a literal 2^63-1 rounds
  // up to 2^63 and is refused, while -2^63 is accepted.
  constexpr double kLimit = 9223372036854775808.0;  // 2^63
  // For example, 1250.0 passes and reads as 1250, while 1250.5 fails the trunc check.
  if (std::trunc(value) != value || value < -kLimit || value >= kLimit) {
    return row.int64(index).error();  // the column-type error of a REAL
  }
  return std::optional<std::int64_t>(static_cast<std::int64_t>(value));
}

Result<std::vector<double>> read_payouts_column(const Statement& row, std::string_view site,
                                                std::string_view format) {
  constexpr int kPayoutsColumn = 6;
  VX_TRY(std::string text, row.text(kPayoutsColumn));
  // A list that does not parse becomes a text-column conversion error, so the row fails like any
  // wrongly typed column.
  auto payouts = icm::parse_f64_list_json(text);
  if (!payouts.ok()) {
    return conversion_error(StorageClass::Text, kPayoutsColumn, payouts.error().message);
  }
  if (icm::payouts_out_of_order(*payouts)) {
    // The sort changes only the loaded copy, and the stored text stays out of order until the
    // structure is saved again.
    icm::sort_payouts_descending(*payouts);
    VX_WARN(kTournamentTarget,
            "stored user payout structure ({}/{}) was non-monotonic; auto-sorted descending on "
            "load (re-save in the editor to persist the correction)",
            site, format);
  }
  return std::move(*payouts);
}

Result<icm::LibraryEntry> read_user_structure_row(const Statement& row, std::string_view site,
                                                  std::string_view format) {
  icm::LibraryEntry entry;
  // Payouts are read first, so a bad payout list fails the row before any other column is read.
  VX_TRY(entry.payouts_pct, read_payouts_column(row, site, format));
  VX_TRY(entry.site, row.text(0));
  VX_TRY(entry.match_key, row.text(1));
  VX_TRY(entry.display_name, row.text(2));
  VX_TRY(entry.format, row.text(3));
  VX_TRY(entry.buyin_cents, optional_int64(row, 4));
  VX_TRY(entry.max_players, optional_int32(row, 5));
  // Column 7 is bounty_initial, read as an optional REAL.
  VX_TRY(entry.bounty_initial_pct, row.optional_real(7));
  VX_TRY(entry.seats_paid, optional_int32(row, 8));
  VX_TRY(entry.seat_value_cents, optional_whole_cents(row, 9));
  return entry;
}

}  // namespace

Result<std::optional<icm::LibraryEntry>> load_user_tournament_structure(Database& database,
                                                                        std::string_view site,
                                                                        std::string_view format) {
  // Only rows with source 'user' count, and among several for the same site and format the one
  // with the greatest created_at text wins.
  return load_one<icm::LibraryEntry>(
      database,
      "SELECT site, match_key, display_name, format, buyin_cents, max_players, payouts_json, "
      "bounty_initial, seats_paid, seat_value FROM tournament_structures WHERE site = ?1 AND "
      "format = ?2 AND source = 'user' ORDER BY created_at DESC LIMIT 1",
      {sql_text(std::string(site)), sql_text(std::string(format))},
      [&](const Statement& row) { return read_user_structure_row(row, site, format); });
}

Status upsert_user_tournament_structure(Database& database, const UserTournamentStructureRow& row) {
  // Narrower optional integers widen to int64 for binding, and an absent value binds NULL.
  auto optional_integer = [](const auto& value) -> SqlValue {
    if (!value) return SqlNull{};
    return SqlValue(static_cast<std::int64_t>(*value));
  };
  // buyin_cents and max_players are inserted as NULL and left out of the conflict update, so a
  // user save never sets them.
  VX_TRY(std::int64_t changed,
         run_write(
             database,
             "INSERT INTO tournament_structures (site, match_key, display_name, format, "
             "buyin_cents, max_players, payouts_json, bounty_initial, seats_paid, seat_value, "
             "source, created_at) VALUES (?1, ?2, ?3, ?4, NULL, NULL, ?5, ?6, ?7, ?8, 'user', ?9) "
             "ON CONFLICT(site, match_key) DO UPDATE SET display_name = excluded.display_name, "
             "format = excluded.format, payouts_json = excluded.payouts_json, bounty_initial = "
             "excluded.bounty_initial, seats_paid = excluded.seats_paid, seat_value = "
             "excluded.seat_value, created_at = excluded.created_at WHERE "
             "tournament_structures.source = 'user'",
             [&] {
               return std::vector<SqlValue>{sql_text(row.site),
                                            sql_text(row.match_key),
                                            sql_text(row.display_name),
                                            sql_text(row.format),
                                            sql_text(row.payouts_json),
                                            sql_optional_real(row.bounty_initial),
                                            optional_integer(row.seats_paid),
                                            optional_integer(row.seat_value_cents),
                                            sql_text(row.created_at)};
             }));
  // The conflict update is guarded by source = 'user', so a clash with another source changes
  // nothing, and that count of 0 is reported as an error.
  if (changed == 0) {
    return make_error(
        fmt::format("tournament structure {}/{} exists and is not a user structure; nothing saved",
                    row.site, row.match_key));
  }
  return {};
}

}  // namespace veltraxin::persistence
