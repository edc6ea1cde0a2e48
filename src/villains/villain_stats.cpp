/*
 * Turns imported hands into a villain's counts of chances and of chances taken, then into rates
 * pulled towards population priors. count_villain_hand first checks that the alias is seated. It
 * then runs the preflop, flop and postflop counters over that hand's actions, all adding into one
 * VillainStatCounts. compute_villain_stats repeats this for each hand and passes the totals to
 * villain_stats_from_counts. Players are matched to the alias by exact name, and each action's
 * kind comes from parse_action_kind on its action text. The counts keep no per-hand state, so
 * hands can be added in any order and over several calls before the rates are formed.
 */
#include "villains/villain_stats.h"

#include "villains/preflop_scenario.h"

namespace veltraxin::villains {

namespace {

using hand_history::ActionStreet;
using hand_history::ImportedAction;
using hand_history::ImportedHand;

// Weight of the prior in every shrunk rate, as if 30 chances had already been seen at the prior's
// rate. The aggression factor uses it too, with calls standing in for the chances.
constexpr double kPseudoObservations = 30.0;

using Counts = VillainStatCounts;

// Classifies by parse_action_kind of the raw action text; no other field of the action is
// consulted.
bool is(const ImportedAction& action, ActionKind kind) {
  return parse_action_kind(action.action) == kind;
}

// Bets and raises are aggressive; calls, checks and folds are not. The aggression counts and both
// continuation-bet scans rely on this split.
bool is_aggressive(const ImportedAction& action) {
  return is(action, ActionKind::Bet) || is(action, ActionKind::Raise);
}

// One left-to-right pass over the preflop actions. first is his first action, raises_before counts
// other players' raises before it, and raised marks any raise of his. Example: another player
// raises, then he calls: VPIP yes, PFR no, and a 3-bet chance not taken. If he opens with a raise
// instead, raises_before stays 0, so he has no 3-bet chance at all.
void count_preflop(std::span<const ImportedAction> preflop, std::string_view alias, Counts& c) {
  const ImportedAction* first = nullptr;
  bool raised = false;
  int raises_before = 0;
  // Fold to 3-bet: after his first raise, another player's raise opens the
  // situation and his next action answers it; only the first answer counts.
  bool villain_has_raised = false;
  // Set once another player raises after any raise of his, so a 4-bet after his 3-bet also opens a
  // fold-to-3-bet chance.
  bool facing_reraise = false;
  // Stops his later actions from adding a second fold_to_3bet chance in the same hand.
  bool answered = false;
  for (const ImportedAction& action : preflop) {
    const bool his = action.player_name == alias;
    if (his) {
      if (!first) first = &action;
      // Tested before his current action is classified, so the action that answers the reraise is
      // the one tallied, whether it is a fold, a call or a raise.
      if (facing_reraise && !answered) {
        answered = true;
        c.fold_to_3bet.add(true, is(action, ActionKind::Fold));
      }
      if (is(action, ActionKind::Raise)) {
        raised = true;
        villain_has_raised = true;
      }
    } else if (is(action, ActionKind::Raise)) {
      // Only raises before his first action count; later ones cannot make his first action a
      // 3-bet.
      if (!first) ++raises_before;
      if (villain_has_raised) facing_reraise = true;
    }
  }
  // A seated player with no preflop action still gets a VPIP chance and a PFR chance, both counted
  // as not taken.
  const bool acted = first != nullptr;
  // Voluntary entry is a first action of call, raise or bet, or any raise of his later in the
  // street.
  const bool entered = acted && (is(*first, ActionKind::Call) || is(*first, ActionKind::Raise) ||
                                 is(*first, ActionKind::Bet) || raised);
  c.vpip.add(true, entered);
  c.pfr.add(true, acted && raised);
  // The chance needs both an action of his and an earlier raise by someone else. Only a raise as
  // his first action takes it, so a call followed by a raise does not.
  c.three_bet.add(acted && raises_before >= 1, acted && is(*first, ActionKind::Raise));
}

// With no flop at all, neither stat is touched. A flop whose action list is empty still gives the
// last raiser a continuation-bet chance, counted as not taken.
void count_flop(std::span<const ImportedAction> flop, bool has_flop, bool last_raiser,
                std::string_view alias, Counts& c) {
  // Continuation bet: his first flop action is a bet with nobody betting first.
  if (last_raiser && has_flop) {
    // Any bet or raise before his first flop action marks the pot as led into, so only a bet into
    // an unopened pot counts.
    bool led_into = false;
    bool cbet = false;
    for (const ImportedAction& action : flop) {
      if (action.player_name == alias) {
        cbet = !led_into && is(action, ActionKind::Bet);
        // Only his first flop action decides. If he never acts on the flop, the chance stays
        // counted with cbet false.
        break;
      }
      led_into = led_into || is_aggressive(action);
    }
    c.cbet_flop.add(true, cbet);
  }
  // Fold to continuation bet: the flop's first bet or raise, made by someone
  // else, and his first action after it.
  std::size_t i = 0;
  while (i < flop.size() && !is_aggressive(flop[i])) ++i;
  // There is no fold chance when the flop has no bet or raise, or when he made the first one
  // himself. The first aggressor need not be the preflop raiser.
  if (i == flop.size() || flop[i].player_name == alias) return;
  for (std::size_t j = i + 1; j < flop.size(); ++j) {
    if (flop[j].player_name == alias) {
      // His first action after that bet closes the chance, fold or not. If he never acts after it,
      // nothing is tallied.
      c.fold_to_cbet.add(true, is(flop[j], ActionKind::Fold));
      return;
    }
  }
}

// Bets and raises on the flop, turn and river add to aggressive, and calls add to passive. Checks,
// folds and preflop actions add to neither.
void count_postflop_aggression(const ImportedHand& hand, std::string_view alias, Counts& c) {
  for (const auto& street : hand.actions_by_street) {
    if (street.street != ActionStreet::Flop && street.street != ActionStreet::Turn &&
        street.street != ActionStreet::River) {
      continue;
    }
    for (const ImportedAction& action : street.actions) {
      if (action.player_name != alias) continue;
      if (is_aggressive(action)) ++c.aggressive;
      if (is(action, ActionKind::Call)) ++c.passive;
    }
  }
}

// Returns a pointer into the hand's own player names, so it must not outlive the hand; it is null
// when nobody raised preflop. A later raise replaces an earlier one, so a 3-bettor counts as the
// raiser.
const std::string* last_preflop_raiser(std::span<const ImportedAction> preflop) {
  const std::string* raiser = nullptr;
  for (const ImportedAction& action : preflop) {
    if (is(action, ActionKind::Raise)) raiser = &action.player_name;
  }
  return raiser;
}

// Exact, case-sensitive match against the hand's player list; appearing in the actions alone does
// not make him seated.
bool seated(const ImportedHand& hand, std::string_view alias) {
  for (const auto& player : hand.players) {
    if (player.name == alias) return true;
  }
  return false;
}

// The first entry for the street wins. The result is null when the hand has none, and the caller
// turns that into an empty flop span.
const hand_history::ImportedStreetActions* first_street(const ImportedHand& hand,
                                                        ActionStreet street) {
  for (const auto& entry : hand.actions_by_street) {
    if (entry.street == street) return &entry;
  }
  return nullptr;
}

// Formed from the observed rate scaled back by the opportunities, as the
// rates have always been figured; it can differ from the bare count in the
// last bit.
double shrink(double occurrences, double opportunities, double prior) {
  // Example: 3 occurrences in 10 chances with prior 0.25 give observed 0.3 and (3 + 7.5) / 40 =
  // 0.2625. Callers keep opportunities above zero.
  const double observed = occurrences / opportunities;
  return (observed * opportunities + prior * kPseudoObservations) /
         (opportunities + kPseudoObservations);
}

// No chance at all yields an absent rate rather than the bare prior, so readers can tell missing
// data from an average player.
std::optional<double> shrunk(const StatTally& tally, double prior) {
  if (tally.opportunities == 0) return std::nullopt;
  return shrink(tally.occurrences, tally.opportunities, prior);
}

}  // namespace

// Hands in which the alias is not seated add nothing, including to sample_size.
VillainStats compute_villain_stats(std::span<const ImportedHand> hands, std::string_view alias,
                                   std::int64_t villain_id, Timestamp computed_at) {
  Counts c;
  for (const ImportedHand& hand : hands) count_villain_hand(c, hand, alias);
  return villain_stats_from_counts(c, villain_id, computed_at);
}

void count_villain_hand(VillainStatCounts& c, const ImportedHand& hand, std::string_view alias) {
  // The seat test comes first, so hands counts only hands he was seated in, matching the VPIP
  // chances that follow.
  if (!seated(hand, alias)) return;
  ++c.hands;
  const auto preflop = street_actions(hand, ActionStreet::Preflop);
  const auto* flop = first_street(hand, ActionStreet::Flop);
  count_preflop(preflop, alias, c);
  // The last preflop raiser decides the continuation-bet chance; a hand without a preflop raise
  // gives nobody that chance.
  const std::string* raiser = last_preflop_raiser(preflop);
  // A missing flop is passed as an empty span with has_flop false, so count_flop needs no null
  // check.
  count_flop(flop ? std::span<const ImportedAction>(flop->actions) : std::span<const ImportedAction>{},
             flop != nullptr, raiser && *raiser == alias, alias, c);
  count_postflop_aggression(hand, alias, c);
}

VillainStats villain_stats_from_counts(const VillainStatCounts& c, std::int64_t villain_id,
                                       Timestamp computed_at) {
  VillainStats stats;
  stats.villain_id = villain_id;
  stats.updated_at = computed_at;
  stats.sample_size = c.hands;
  // Each rate has its own prior, the figure it drifts towards on thin samples. For example, 5
  // entries in 10 VPIP chances give (5 + 7.5) / 40 = 0.3125.
  stats.vpip = shrunk(c.vpip, 0.25);
  stats.pfr = shrunk(c.pfr, 0.20);
  stats.three_bet = shrunk(c.three_bet, 0.06);
  stats.fold_to_3bet = shrunk(c.fold_to_3bet, 0.58);
  stats.cbet_flop = shrunk(c.cbet_flop, 0.65);
  stats.fold_to_cbet = shrunk(c.fold_to_cbet, 0.53);
  // Aggressive over passive actions; with no call at all the prior stands in
  // for an infinite ratio, and with no action at all there is nothing to say.
  constexpr double kAggressionPrior = 3.0;
  // Calls serve as the chances, so the prior's pull weakens as calls add up. For example, 4 bets
  // or raises to 2 calls give observed 2 and (4 + 90) / 32 = 2.9375.
  if (c.passive > 0) {
    stats.aggression_factor = shrink(static_cast<double>(c.aggressive),
                                     static_cast<double>(c.passive), kAggressionPrior);
  } else if (c.aggressive > 0) {
    // Bets and raises without a single call report the prior 3.0 instead of dividing by zero.
    stats.aggression_factor = kAggressionPrior;
  }
  // With no postflop bet, raise or call, aggression_factor is left as VillainStats set it.
  return stats;
}

}  // namespace veltraxin::villains
