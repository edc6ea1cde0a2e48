#pragma once
// Tournament data kept in the database: the prize pool of each tournament lobby
// (`tournament_prize_pools`, filled from tournament summaries) and the payout
// structures the user saved per site and format (`tournament_structures`,
// rows whose source is 'user').

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.h"
#include "icm/payout_library.h"
#include "json/record.h"
#include "persistence/db.h"

namespace veltraxin::persistence {

// The stored prize pool of one lobby, as the page reads it.
struct TournamentPrizePool {
  std::int64_t prize_pool_cents = 0;
  std::optional<std::string> currency;  // as the summary showed it ("€", "$"), or none

  bool operator==(const TournamentPrizePool&) const = default;
};

// The prize pool stored under `lobby_id`, or none.
Result<std::optional<TournamentPrizePool>> load_prize_pool(Database& database,
                                                           std::string_view lobby_id);

// Adds the lobby, or replaces its amount and currency; a replaced row keeps the
// `created_at` of its first insert.
Status upsert_prize_pool_row(Database& database, std::string_view lobby_id,
                             std::int64_t prize_pool_cents,
                             const std::optional<std::string>& currency,
                             std::string_view created_at);

// The same with `created_at` set to the current time.
Status upsert_prize_pool(Database& database, std::string_view lobby_id,
                         std::int64_t prize_pool_cents, const std::optional<std::string>& currency);

// The newest user structure of exactly this site and format, or none. A stored
// payout list that rises somewhere comes back sorted, largest first, with a
// warning; the row itself is left as it is.
Result<std::optional<icm::LibraryEntry>> load_user_tournament_structure(Database& database,
                                                                        std::string_view site,
                                                                        std::string_view format);

// The columns of one user structure row; `buyin_cents` and `max_players` stay NULL.
struct UserTournamentStructureRow {
  std::string site;
  std::string match_key;
  std::string display_name;
  std::string format;
  std::string payouts_json;  // JSON array of the payout fractions
  std::optional<double> bounty_initial;
  std::optional<std::int32_t> seats_paid;
  std::optional<std::int64_t> seat_value_cents;
  std::string created_at;  // RFC 3339, UTC
};

// Inserts the row, or replaces the stored user structure of the same site and
// key. A row of that key that is not a user structure (a built-in or inferred
// one) is never overwritten: the save fails and nothing changes, since the
// lookup only ever reads user rows and would not find what was "saved".
Status upsert_user_tournament_structure(Database& database, const UserTournamentStructureRow& row);

}  // namespace veltraxin::persistence

template <>
struct veltraxin::json::RecordForm<veltraxin::persistence::TournamentPrizePool> {
  using P = persistence::TournamentPrizePool;
  static constexpr std::string_view name = "TournamentPrizePool";
  static constexpr auto fields =
      std::make_tuple(json::required("prize_pool_cents", &P::prize_pool_cents),
                      json::optional("currency", &P::currency));
};
