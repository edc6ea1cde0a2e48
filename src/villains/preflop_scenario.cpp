/*
 * Classifies how a player entered the pot preflop from the order of the preflop actions. The
 * player's first action is found, the raises before it are counted along with the calls since the
 * latest raise, and that count and his action pick the scenario. After an unraised open,
 * after_open reads his next action to tell whether he faced a re-raise.
 */
#include "villains/preflop_scenario.h"

namespace veltraxin::villains {

namespace {

using hand_history::ImportedAction;

// Unknown action words give no kind, so they count as neither a raise nor a call.
std::optional<ActionKind> kind_of(const ImportedAction& action) {
  return parse_action_kind(action.action);
}

bool is_raise(const ImportedAction& action) {
  return kind_of(action) == ActionKind::Raise;
}

// After an unraised open: re-raised before his next action, he folds, calls
// or re-raises; otherwise the hand stays an open.
PreflopScenario after_open(std::span<const ImportedAction> later, std::string_view player) {
  bool reraised = false;
  for (const ImportedAction& action : later) {
    // Others' actions only matter when they raise: one raise anywhere before his next action makes
    // the open a re-raised one.
    if (action.player_name != player) {
      reraised = reraised || is_raise(action);
      continue;
    }
    if (!reraised) return PreflopScenario::Open;
    // Example: he raises, a later player raises, and he calls, which gives CallVsThreeBet. A
    // check, a bet or an unknown word lands in the default case and gives Open.
    switch (kind_of(action).value_or(ActionKind::Check)) {
      case ActionKind::Fold:
        return PreflopScenario::FoldVsThreeBet;
      case ActionKind::Call:
        return PreflopScenario::CallVsThreeBet;
      case ActionKind::Raise:
        return PreflopScenario::FourBet;
      default:
        return PreflopScenario::Open;
    }
  }
  // He never acted again, so it stays an open.
  return PreflopScenario::Open;
}

}  // namespace

std::optional<ActionKind> parse_action_kind(std::string_view action) {
  if (action == "fold") return ActionKind::Fold;
  if (action == "check") return ActionKind::Check;
  if (action == "call") return ActionKind::Call;
  if (action == "bet") return ActionKind::Bet;
  if (action == "raise") return ActionKind::Raise;
  return std::nullopt;
}

std::span<const ImportedAction> street_actions(const hand_history::ImportedHand& hand,
                                               hand_history::ActionStreet street) {
  for (const auto& entry : hand.actions_by_street) {
    if (entry.street == street) return entry.actions;
  }
  return {};
}

std::optional<PreflopScenario> classify_preflop_scenario(std::span<const ImportedAction> preflop,
                                                         std::string_view player) {
  std::size_t first = 0;
  while (first < preflop.size() && preflop[first].player_name != player) ++first;
  if (first == preflop.size()) return std::nullopt;
  const std::optional<ActionKind> kind = kind_of(preflop[first]);
  if (!kind) return std::nullopt;

  // Raises before him, and calls since the latest of them; bets are not raises.
  int raises = 0;
  int callers = 0;
  // Example: raise, call, call, then him gives raises 1 and callers 2. Raise, call, raise gives
  // raises 2 and callers 0, because each raise resets the callers.
  for (std::size_t i = 0; i < first; ++i) {
    const std::optional<ActionKind> earlier = kind_of(preflop[i]);
    if (earlier == ActionKind::Raise) {
      ++raises;
      callers = 0;
    } else if (earlier == ActionKind::Call && raises > 0) {
      ++callers;
    }
  }

  // Calls made before any raise are never counted, so limpers ahead of him still leave a Limp or
  // an open. A fold, check or bet gives Other.
  if (raises == 0) {
    if (kind == ActionKind::Call) return PreflopScenario::Limp;
    if (kind == ActionKind::Raise) return after_open(preflop.subspan(first + 1), player);
    return PreflopScenario::Other;
  }
  // A fold facing one raise, and any action facing two or more raises, falls through to Other.
  if (raises == 1) {
    const bool cold = callers > 0;
    if (kind == ActionKind::Call) return cold ? PreflopScenario::ColdCall : PreflopScenario::DefendCall;
    if (kind == ActionKind::Raise) return cold ? PreflopScenario::Squeeze : PreflopScenario::ThreeBet;
  }
  return PreflopScenario::Other;
}

}  // namespace veltraxin::villains
