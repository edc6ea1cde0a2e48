#include "commands/tournament.h"

#include <string>
#include <utility>
#include <vector>

#include "core/clock.h"
#include "core/log.h"
#include "json/record.h"
#include "json/timestamp.h"
#include "persistence/imported_hand_store.h"
#include "persistence/stored_timestamp.h"
#include "persistence/tournament_store.h"

namespace veltraxin::commands {

namespace {

constexpr std::string_view kTarget = "veltraxin_lib::commands::tournament";

// Formats whose structure is a list of paid places: saving one without any
// prize would leave the ICM tools nothing to price.
bool needs_paid_places(std::string_view format) {
  return format == "Pko" || format == "Knockout" || format == "MttRegular";
}

// The payout fractions of prizes given in money: each prize over their sum,
// sorted largest first, trailing zeros dropped. A satellite pays seats, not
// places, and prizes that do not add up to something positive give no
// fractions: both come out empty.
std::vector<double> payout_fractions(std::string_view format,
                                     const std::vector<double>& payouts_dollar) {
  double total = -0.0;
  for (double prize : payouts_dollar) total += prize;
  if (format == "Satellite" || !(total > 0.0)) return {};
  std::vector<double> fractions;
  fractions.reserve(payouts_dollar.size());
  for (double prize : payouts_dollar) fractions.push_back(prize / total);
  icm::sort_payouts_descending(fractions);
  while (!fractions.empty() && fractions.back() == 0.0) fractions.pop_back();
  return fractions;
}

}  // namespace

std::optional<icm::LibraryEntry> lookup_payout_structure(persistence::Database& database,
                                                         std::string_view site,
                                                         std::string_view format,
                                                         std::optional<std::int64_t> buyin_cents) {
  auto stored = persistence::load_user_tournament_structure(database, site, format);
  if (stored.ok() && *stored) return std::move(**stored);
  // The page always gets a structure to work with; a broken store only costs
  // the user's own structure, and the log says why it was passed over.
  if (!stored.ok()) {
    VX_WARN(kTarget, "user payout structure lookup failed ({}/{}): {}", site, format,
            stored.error().message);
  }
  return icm::lookup_builtin_payout_structure(site, format, buyin_cents);
}

Result<icm::LibraryEntry> save_user_tournament_structure(
    persistence::Database& database, const tournament::SaveUserStructureInput& input) {
  if (input.site.empty() || input.format.empty()) {
    return make_error("site and format must be non-empty");
  }
  if (input.payouts_dollar.empty() && needs_paid_places(input.format)) {
    return make_error("payouts must be non-empty for non-Satellite formats");
  }
  icm::LibraryEntry entry;
  entry.site = input.site;
  entry.match_key = "user-" + input.site + "-" + input.format;
  entry.display_name = input.display_name;
  entry.format = input.format;
  entry.payouts_pct = payout_fractions(input.format, input.payouts_dollar);
  entry.bounty_initial_pct = input.bounty_initial_pct;
  entry.seats_paid = input.seats_paid;
  entry.seat_value_cents = input.seat_value_cents;

  persistence::UserTournamentStructureRow row{
      .site = entry.site,
      .match_key = entry.match_key,
      .display_name = entry.display_name,
      .format = entry.format,
      .payouts_json = json::to_text(entry.payouts_pct),
      .bounty_initial = entry.bounty_initial_pct,
      .seats_paid = entry.seats_paid,
      .seat_value_cents = entry.seat_value_cents,
      .created_at = persistence::format_stored_timestamp(now_utc()),
  };
  VX_CHECK(persistence::upsert_user_tournament_structure(database, row));
  return entry;
}

Result<tournament::InferredTournamentState> infer_tournament_state(persistence::Database& database,
                                                                   std::string_view tournament_id,
                                                                   std::string_view hero_name,
                                                                   std::string_view played_at) {
  auto parsed = json::parse_rfc3339(played_at);
  const Timestamp reference = parsed.ok() ? *parsed : now_utc();
  VX_TRY(std::vector<hand_history::ImportedHand> hands,
         persistence::load_tournament_hands(database, tournament_id));
  tournament::retain_hands_up_to(hands, reference);
  return tournament::infer_tournament_state_from_hands(hands, hero_name, reference);
}

}  // namespace veltraxin::commands
