/*
 * Tournament commands: finding and saving payout structures, inferring a player's tournament state
 * from imported hands, and recognising push-or-fold spots in one hand. A payout lookup prefers the
 * user's stored structure for a site and format and falls back to the built-in library; saving
 * turns dollar prizes into fractions and upserts a row keyed by site and format.
 * detect_push_fold_spot replays the hand, takes the hero's first preflop shove decision and the
 * last preflop step, and derives the contesting players, effective stack, antes and villain from
 * those two steps.
 */
#include "commands/tournament.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "core/clock.h"
#include "core/log.h"
#include "domain/hand_class.h"
#include "hand_history/decision_points.h"
#include "hand_history/replay.h"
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
  // Exact, case-sensitive names; "Satellite" and any name not listed may be saved with no prizes.
  return format == "Pko" || format == "Knockout" || format == "MttRegular";
}

// The payout fractions of prizes given in money: each prize over their sum,
// sorted largest first, trailing zeros dropped. A satellite pays seats, not
// places, and prizes that do not add up to something positive give no
// fractions: both come out empty.
std::vector<double> payout_fractions(std::string_view format,
                                     const std::vector<double>& payouts_dollar) {
  // Starting from -0.0, an empty list sums to -0.0, which fails `total > 0.0`; the negated
  // comparison also rejects a NaN total. Example: {300, 200, 0, 500} sums to 1000, giving {0.3,
  // 0.2, 0, 0.5}, then {0.5, 0.3, 0.2, 0} after sorting and {0.5, 0.3, 0.2} once the zero is
  // dropped.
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
  // A failed load and a missing row both fall through to the built-in library; only the failure is
  // logged.
  auto stored = persistence::load_user_tournament_structure(database, site, format);
  if (stored.ok() && *stored) return std::move(**stored);
  // The page always gets a structure to work with; a broken store only costs
  // the user's own structure, and the log says why it was passed over.
  if (!stored.ok()) {
    VX_WARN(kTarget, "user payout structure lookup failed ({}/{}): {}", site, format,
            stored.error().message);
  }
  // The buy-in is used only by the built-in lookup; a user structure matches on site and format
  // alone.
  return icm::lookup_builtin_payout_structure(site, format, buyin_cents);
}

Result<icm::LibraryEntry> save_user_tournament_structure(
    persistence::Database& database, const tournament::SaveUserStructureInput& input) {
  if (input.site.empty() || input.format.empty()) {
    return make_error("site and format must be non-empty");
  }
  // Only the three formats in needs_paid_places demand prizes; an empty list for any other format
  // is saved with no fractions.
  if (input.payouts_dollar.empty() && needs_paid_places(input.format)) {
    return make_error("payouts must be non-empty for non-Satellite formats");
  }
  icm::LibraryEntry entry;
  entry.site = input.site;
  // The key depends only on site and format, e.g. site "A" with format "Pko" gives "user-A-Pko",
  // so a second save for the same pair reaches the same key in the upsert.
  entry.match_key = "user-" + input.site + "-" + input.format;
  entry.display_name = input.display_name;
  entry.format = input.format;
  // A Satellite, or prizes not summing above zero, store an empty fraction list even when dollar
  // amounts were given.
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
  // An unparseable played_at falls back to the current time instead of failing, so the reference
  // becomes now.
  const Timestamp reference = parsed.ok() ? *parsed : now_utc();
  VX_TRY(std::vector<hand_history::ImportedHand> hands,
         persistence::load_tournament_hands(database, tournament_id));
  // Inference sees only the hands retain_hands_up_to keeps for the reference time.
  tournament::retain_hands_up_to(hands, reference);
  return tournament::infer_tournament_state_from_hands(hands, hero_name, reference);
}

namespace {

using hand_history::ActionStreet;
using hand_history::ReplayPlayerState;
using hand_history::ReplayStep;

// The first seat with exactly that name, or null when the step has no such player.
const ReplayPlayerState* first_seat(const ReplayStep& step, std::string_view name) {
  auto seat = std::find_if(step.seats.begin(), step.seats.end(),
                           [&](const ReplayPlayerState& s) { return s.player_name == name; });
  return seat == step.seats.end() ? nullptr : &*seat;
}

// An index into hand.stacks, which is the index reported as hero_index and villain_index, so those
// refer to the stack list rather than to replay seats.
std::optional<std::uint64_t> stack_index(const hand_history::ImportedHand& hand,
                                         std::string_view name) {
  for (std::size_t i = 0; i < hand.stacks.size(); ++i) {
    if (hand.stacks[i].player_name == name) return i;
  }
  return std::nullopt;
}

// The first preflop moment at which the hero shoves or, still in, faces a shove.
const ReplayStep* push_fold_decision(const hand_history::HandReplay& replay,
                                     std::string_view hero) {
  // Steps are scanned in order, so the earliest qualifying preflop step wins: a hero already
  // all-in returns at once, a folded hero is skipped, and otherwise any other seat all-in makes it
  // a facing-a-shove step.
  for (const ReplayStep& step : replay.steps) {
    if (step.street != ActionStreet::Preflop) continue;
    const ReplayPlayerState* seat = first_seat(step, hero);
    if (!seat) continue;
    if (seat->is_all_in) return &step;
    if (seat->is_folded) continue;
    for (const ReplayPlayerState& other : step.seats) {
      if (other.player_name != hero && other.is_all_in) return &step;
    }
  }
  return nullptr;
}

const ReplayStep* last_preflop_step(const hand_history::HandReplay& replay) {
  for (auto step = replay.steps.rbegin(); step != replay.steps.rend(); ++step) {
    if (step->street == ActionStreet::Preflop) return &*step;
  }
  return nullptr;
}

// Who is still in once preflop is over; when everybody folded to a shove, the
// players still in at the decision are the ones it was aimed at.
std::vector<std::string> contesting_players(const ReplayStep& reference, const ReplayStep& decision,
                                            const std::string& hero) {
  // Example: if the hero and one caller are left unfolded at the last preflop step, those two are
  // returned. If everyone folded to the hero's shove, only the hero is left, so the list is
  // rebuilt from the hero plus the non-hero players not folded at the decision step.
  std::vector<std::string> names;
  for (const ReplayPlayerState& seat : reference.seats) {
    if (!seat.is_folded) names.push_back(seat.player_name);
  }
  if (names.size() >= 2) return names;
  names = {hero};
  for (const ReplayPlayerState& seat : decision.seats) {
    if (!seat.is_folded && seat.player_name != hero) names.push_back(seat.player_name);
  }
  return names;
}

std::optional<double> effective_stack(const hand_history::ImportedHand& hand,
                                      const std::vector<std::string>& names) {
  // The smallest stack amount recorded in the hand among the named players; names without a stack
  // entry are skipped. No known stack, or a smallest value that is zero, negative, infinite or
  // NaN, gives nothing.
  std::optional<double> smallest;
  for (const std::string& name : names) {
    auto index = stack_index(hand, name);
    if (!index) continue;
    double amount = hand.stacks[*index].amount;
    if (!smallest || amount < *smallest) smallest = amount;
  }
  if (!smallest || !std::isfinite(*smallest) || !(*smallest > 0.0)) return std::nullopt;
  return smallest;
}

std::optional<std::string> last_hero_preflop_action(const hand_history::HandReplay& replay,
                                                    std::string_view hero) {
  // Scanned backwards, so the hero's final preflop action is reported, which may come after the
  // decision step.
  for (auto step = replay.steps.rbegin(); step != replay.steps.rend(); ++step) {
    if (step->street == ActionStreet::Preflop && step->action &&
        step->action->player_name == hero) {
      return step->action->action;
    }
  }
  return std::nullopt;
}

// The shover facing the hero, else the first other contesting player.
std::optional<std::string> villain_of(const std::vector<std::string>& names,
                                      const ReplayStep& reference, const std::string& hero) {
  // The first pass prefers a player all-in at the last preflop step; the second takes the first
  // non-hero name in list order.
  for (const std::string& name : names) {
    const ReplayPlayerState* seat = first_seat(reference, name);
    if (name != hero && seat && seat->is_all_in) return name;
  }
  for (const std::string& name : names) {
    if (name != hero) return name;
  }
  return std::nullopt;
}

}  // namespace

std::optional<tournament::PushFoldSpot> detect_push_fold_spot(
    const hand_history::ImportedHand& hand) {
  auto replay = hand_history::build_hand_replay(hand);
  // Gives nothing when the replay cannot be built, the hand has no hero all-in spot, or the big
  // blind is not positive or is NaN, since the bb ratios below divide by it.
  if (!replay || !hand_history::hand_has_hero_all_in_spot(hand, *replay)) return std::nullopt;
  const double big_blind = hand.blinds.big_blind;
  if (!(big_blind > 0.0)) return std::nullopt;
  const ReplayStep* decision = push_fold_decision(*replay, hand.hero_name);
  const ReplayStep* reference = last_preflop_step(*replay);
  if (!decision || !reference) return std::nullopt;

  const std::vector<std::string> names = contesting_players(*reference, *decision, hand.hero_name);
  auto effective = effective_stack(hand, names);
  if (!effective) return std::nullopt;
  auto hero_class = domain::combo_class_label(hand.hero_cards);
  if (!hero_class) return std::nullopt;
  auto hero_index = stack_index(hand, hand.hero_name);
  if (!hero_index) return std::nullopt;

  // Every ante entry is summed. Example: effective stack 1500 with big blind 100 gives 15 bb, and
  // nine antes of 12 give 108 / 100 = 1.08 bb.
  double antes = 0.0;
  for (const hand_history::ImportedAnte& ante : hand.antes) antes += ante.amount;
  const ReplayPlayerState* hero_seat = first_seat(*decision, hand.hero_name);
  auto villain = villain_of(names, *reference, hand.hero_name);

  tournament::PushFoldSpot spot;
  spot.eff_stack_bb = *effective / big_blind;
  spot.ante_bb = antes / big_blind;
  spot.hero_class = std::move(*hero_class);
  // The role is read at the decision step: the hero all-in there jammed, otherwise the hero faced
  // someone else's jam.
  spot.hero_role = hero_seat && hero_seat->is_all_in ? tournament::PushFoldRole::HeroJams
                                                     : tournament::PushFoldRole::HeroFacesJam;
  // Counts the contesting list, which includes the hero in both ways contesting_players can build
  // it.
  spot.contesting_players = names.size();
  spot.is_heads_up = names.size() == 2;
  spot.hero_action = last_hero_preflop_action(*replay, hand.hero_name);
  spot.hero_index = *hero_index;
  // A villain missing from the stack list leaves no index rather than dropping the spot.
  spot.villain_index = villain ? stack_index(hand, *villain) : std::nullopt;
  return spot;
}

}  // namespace veltraxin::commands
