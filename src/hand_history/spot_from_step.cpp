/*
 * Turns one step of a hand's replay into a heads-up `PreparedHandSpot` for the solver, and
 * rebuilds the betting of the decision's street as tree actions. `find_decision` fixes the table
 * state and the player to act. `active_names` then works out who is still in from the posts and
 * actions, and the spot is built only when exactly two remain and neither is all-in. Amounts pass
 * from the replay's hundredth-rounded doubles to whole hundredths, through `to_hundredths` (never
 * below 1) for the spot and `cents` for the street line.
 */
#include "hand_history/spot_from_step.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <set>
#include <string_view>

#include <fmt/format.h>

#include "domain/board_cards.h"
#include "hand_history/hand_text.h"
#include "hand_history/hand_walk.h"

namespace veltraxin::hand_history {

namespace {

using ActiveNames = std::set<std::string, std::less<>>;

// Where the decision is and what the table looked like just before it.
struct DecisionFrame {
  // The step whose table becomes the spot: the one just before an action step, or a step without
  // action taken as it is.
  std::size_t state_step = 0;
  std::string acting_player;
  domain::Street street = domain::Street::Preflop;
  // Equals the hand-order index of the decision's own action, so it both cuts the action history
  // and locates the decision in `active_names`.
  std::size_t prior_actions = 0;  // actions before the decision, in hand order
};

domain::Street board_street(ActionStreet street) {
  switch (street) {
    case ActionStreet::Preflop:
      return domain::Street::Preflop;
    case ActionStreet::Flop:
      return domain::Street::Flop;
    case ActionStreet::Turn:
      return domain::Street::Turn;
    case ActionStreet::River:
    case ActionStreet::Showdown:
    case ActionStreet::Summary:
      return domain::Street::River;
  }
  return domain::Street::River;
}

// Showdown and Summary come after the river, so they never count.
bool street_within(ActionStreet street, domain::Street limit) {
  switch (street) {
    case ActionStreet::Preflop:
    case ActionStreet::Flop:
    case ActionStreet::Turn:
    case ActionStreet::River:
      // Compares the integer values of two different enums, so it holds only while ActionStreet
      // and domain::Street number Preflop through River alike.
      return static_cast<int>(street) <= static_cast<int>(limit);
    case ActionStreet::Showdown:
    case ActionStreet::Summary:
      return false;
  }
  return false;
}

// Only ASCII letters are lowered, so `lower_word` must already be lower case; "Folds" and "FOLD"
// both match "fold".
bool contains_ignoring_ascii_case(std::string_view text, std::string_view lower_word) {
  std::string lowered(text);
  for (char& c : lowered) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lowered.find(lower_word) != std::string::npos;
}

// Each action makes exactly one step, so the count of action steps before `step` is the hand-order
// index of that step's action. With steps start, raise, call, flop start and check, 2 action steps
// lie before step 4, and the check is action 2.
std::size_t action_steps_before(const HandReplay& replay, std::size_t step) {
  return static_cast<std::size_t>(
      std::count_if(replay.steps.begin(), replay.steps.begin() + static_cast<std::ptrdiff_t>(step),
                    [](const ReplayStep& s) { return s.action.has_value(); }));
}

Result<DecisionFrame> find_decision(const HandReplay& replay, std::uint64_t step_index) {
  if (step_index >= replay.steps.size()) {
    return make_error(fmt::format("Replay step {} does not exist", step_index));
  }
  const auto chosen = static_cast<std::size_t>(step_index);
  const ReplayStep& step = replay.steps[chosen];
  if (step.action) {
    // Step 0 never carries an action, so an action step has a state before it.
    return DecisionFrame{chosen - 1, step.action->player_name, board_street(step.action->street),
                         action_steps_before(replay, chosen)};
  }
  // A step without action (step 0 or a street's start) is taken as the state itself, and the
  // decision belongs to the next action step, on the chosen step's street. Choosing the flop start
  // at step 3 gives state 3 and the actor of step 4.
  for (std::size_t later = chosen + 1; later < replay.steps.size(); ++later) {
    if (replay.steps[later].action) {
      return DecisionFrame{chosen, replay.steps[later].action->player_name,
                           board_street(step.street), action_steps_before(replay, later)};
    }
  }
  return make_error("No future action found after the selected replay step");
}

std::size_t other_active_seats(const ReplayStep& state, const ActiveNames& active,
                               std::string_view folder) {
  return static_cast<std::size_t>(
      std::count_if(state.seats.begin(), state.seats.end(), [&](const ReplayPlayerState& seat) {
        return seat.player_name != folder && active.contains(seat.player_name);
      }));
}

// The players still in at the decision, judged from the posts, not chat that
// holds the word, and the actions up to the end of the decision's street. A
// fold after the decision removes its player only while two others stay in:
// the opponent folding to the decision's bet has not left a one-player spot
// behind.
ActiveNames active_names(const ImportedHand& hand, const ReplayStep& state,
                         const DecisionFrame& frame, bool decision_fold_stays) {
  ActiveNames active;
  // Any line holding "posts" adds its first word, so blind and ante posters count as in even
  // before they act.
  for (std::string_view line : hand_lines(hand.raw_text)) {
    if (line.find("posts") == std::string_view::npos) continue;
    auto words = split_white_space(line);
    if (!words.empty()) active.emplace(words.front());
  }
  std::size_t action_number = 0;
  for (const ImportedStreetActions& group : hand.actions_by_street) {
    const bool counted = street_within(group.street, frame.street);
    for (const ImportedAction& action : group.actions) {
      // Actions of later streets are skipped but still numbered, so the count stays the hand-wide
      // index that `prior_actions` uses; the increment must stay above the `continue`.
      const bool is_decision = action_number == frame.prior_actions;
      const bool after_decision = action_number++ > frame.prior_actions;
      if (!counted) continue;
      active.insert(action.player_name);
      if (!contains_ignoring_ascii_case(action.action, "fold")) continue;
      if (is_decision && decision_fold_stays) continue;
      // With A and B active and B folding after A's decision, B has only 1 other active seat, so B
      // stays and the spot keeps two players.
      if (!after_decision || other_active_seats(state, active, action.player_name) >= 2) {
        active.erase(action.player_name);
      }
    }
  }
  return active;
}

std::string format_amount(double amount) {
  return fmt::format("{:.2f}", amount);
}

// Gives "Bob raise to 2.00" when a total is known, "Bob call 0.50" with a plain amount, and
// otherwise "Bob fold".
std::string summary_line(const ImportedAction& action) {
  if (action.total_amount) {
    return action.player_name + " " + action.action + " to " + format_amount(*action.total_amount);
  }
  if (action.amount) {
    return action.player_name + " " + action.action + " " + format_amount(*action.amount);
  }
  return action.player_name + " " + action.action;
}

// Called with `prior_actions`, these are exactly the actions before the decision.
std::vector<ImportedAction> first_actions(const ImportedHand& hand, std::size_t count) {
  std::vector<ImportedAction> actions;
  actions.reserve(count);
  for (const ImportedStreetActions& group : hand.actions_by_street) {
    for (const ImportedAction& action : group.actions) {
      if (actions.size() == count) return actions;
      actions.push_back(action);
    }
  }
  return actions;
}

std::string prior_action_summary(const std::vector<ImportedAction>& actions) {
  if (actions.empty()) return "Imported hand decision node";
  std::string summary;
  for (const ImportedAction& action : actions) {
    if (!summary.empty()) summary += ", ";
    summary += summary_line(action);
  }
  return summary;
}

std::optional<std::string> position_of(const ImportedHand& hand, std::string_view player) {
  for (const ImportedPosition& position : hand.positions) {
    if (position.player_name == player) return position.position;
  }
  return std::nullopt;
}

std::vector<std::string> spot_warnings(const PreparedHandSpot& prepared, domain::Street street,
                                       double facing) {
  std::vector<std::string> warnings{
      "Player names are mapped to OOP/IP relative to the selected decision node."};
  if (prepared.acting_player_position && prepared.opponent_player_position) {
    warnings.push_back(fmt::format("Imported positions at this node: {} is {}, {} is {}.",
                                   prepared.acting_player_name, *prepared.acting_player_position,
                                   prepared.opponent_player_name,
                                   *prepared.opponent_player_position));
  } else {
    warnings.emplace_back("Imported table positions were not fully available for this node.");
  }
  warnings.emplace_back(
      "Ranges are not inferred from the hand history; configure them manually before solving.");
  warnings.emplace_back(
      "Folded players are excluded when reducing imported hands to a solver-ready heads-up node.");
  if (street == domain::Street::Preflop) {
    warnings.emplace_back(
        "Preflop decision node — for accurate showdown EV on all-in lines, enable solve_turn and "
        "solve_river in the solve config so the solver expands runouts. Without runouts, preflop "
        "showdown evaluation is unreliable.");
  }
  // The spot is the moment of the decision, so a bet the actor faces sits in
  // its pot as if it were the actor's to act first into. Preflop the blinds
  // are in every spot's pot anyway.
  if (facing > 0.0 && street != domain::Street::Preflop) {
    warnings.push_back(fmt::format(
        "The hero faces a bet of {}; this spot starts with it in the pot", format_amount(facing)));
  }
  return warnings;
}

std::string heads_up_limit_text(std::size_t players) {
  return fmt::format(
      "Veltraxin hand-to-spot is currently limited to heads-up decision nodes; found {} active "
      "players (derived from action history)",
      players);
}

// A shown amount (already to the hundredth) in whole hundredths.
std::int64_t cents(double amount) {
  // Negative amounts count as 0, and llround removes only floating error: 0.29 times 100 is just
  // under 29 and still gives 29.
  return static_cast<std::int64_t>(std::llround(std::max(amount, 0.0) * 100.0));
}

const ReplayPlayerState* seat_of(const ReplayStep& step, std::string_view player) {
  for (const ReplayPlayerState& seat : step.seats) {
    if (seat.player_name == player) return &seat;
  }
  return nullptr;
}

// Chips the player moved into the pot from `before` to `after`.
std::int64_t chips_moved(const ReplayStep& before, const ReplayStep& after,
                         std::string_view player) {
  // A player missing from either step, or a stack that did not fall, gives 0.
  const ReplayPlayerState* from = seat_of(before, player);
  const ReplayPlayerState* to = seat_of(after, player);
  if (!from || !to) return 0;
  return std::max<std::int64_t>(cents(from->stack) - cents(to->stack), 0);
}

}  // namespace

Result<StreetLine> build_street_line(const HandReplay& replay, std::uint64_t action_step,
                                     std::string_view opponent) {
  // Only an action step can be a decision here; step 0 never carries one, so the state before it
  // always exists.
  if (action_step == 0 || action_step >= replay.steps.size() ||
      !replay.steps[action_step].action) {
    return make_error(fmt::format("Replay step {} shows no action", action_step));
  }
  const auto decision_step = static_cast<std::size_t>(action_step);
  const ReplayAction& decision = *replay.steps[decision_step].action;
  const ReplayStep& state = replay.steps[decision_step - 1];
  // The street began at its own step without action (step 0 before the flop).
  std::size_t start = decision_step - 1;
  // Walks back to the nearest step without action on the decision's street; preflop has only step
  // 0, where the walk stops. For a turn decision at step 9 with the turn starting at step 7, start
  // is 7 and the loop below reads step 8 alone.
  while (start > 0 && !(replay.steps[start].street == decision.street &&
                        !replay.steps[start].action)) {
    --start;
  }

  const ReplayPlayerState* actor = seat_of(state, decision.player_name);
  const ReplayPlayerState* other = seat_of(state, opponent);
  if (!actor) return make_error("Acting player not found in replay state");
  if (!other || other == actor) return make_error("Opponent player not found in replay state");

  StreetLine line;
  // `stack + committed` is what each held when the street began, because `committed` counts only
  // this street; the shorter of the two becomes the tree's stack.
  const std::int64_t actor_start = cents(actor->stack + actor->committed);
  const std::int64_t other_start = cents(other->stack + other->committed);
  line.stack_start = static_cast<std::uint64_t>(std::max<std::int64_t>(
      std::min(actor_start, other_start), 1));
  // The pot before either of the two put chips in on this street, other players' chips included:
  // pot 12.00 with the actor at 2.00 and the opponent at 6.00 gives 400.
  line.pot_start = static_cast<std::uint64_t>(std::max<std::int64_t>(
      cents(state.pot) - cents(actor->committed) - cents(other->committed), 1));

  // Chips each of the two has put in on the street so far, in tree terms.
  std::int64_t put_in_actor = 0;
  std::int64_t put_in_other = 0;
  std::set<std::string, std::less<>> third_players;
  std::optional<bool> actor_next;
  for (std::size_t k = start + 1; k < decision_step; ++k) {
    const ReplayStep& step = replay.steps[k];
    if (!step.action) continue;
    const std::string& player = step.action->player_name;
    const std::int64_t chips = chips_moved(replay.steps[k - 1], step, player);
    const bool is_actor = player == actor->player_name;
    if (!is_actor && player != other->player_name) {
      // A third player's check or fold changes nothing between the two.
      if (chips > 0) third_players.insert(player);
      continue;
    }
    // The two must strictly alternate; the first of them to act on the street sets
    // `actor_acts_first`.
    if (actor_next && *actor_next != is_actor) {
      return make_error(heads_up_limit_text(2 + third_players.size()));
    }
    if (!actor_next) line.actor_acts_first = is_actor;
    actor_next = !is_actor;

    std::int64_t& mine = is_actor ? put_in_actor : put_in_other;
    const std::int64_t theirs = is_actor ? put_in_other : put_in_actor;
    const bool facing = theirs > mine;
    const std::int64_t behind = static_cast<std::int64_t>(line.stack_start) - mine;
    domain::Action action;
    // A player putting in no chips while not facing a bet checks. Chips that take the player past
    // the other's total make a bet or raise, sized by the chips added rather than the new total,
    // or an all-in when they reach what is behind. With a stack of 10000, a bet of 300 and then a
    // raise moving 900 give Bet 300 and Raise 900. Anything else fails below.
    if (chips == 0 && !facing) {
      action.kind = domain::ActionKind::Check;
    } else if (chips > 0 && mine + chips > theirs) {
      action.kind = facing ? domain::ActionKind::Raise : domain::ActionKind::Bet;
      if (chips >= behind) {
        action = domain::Action{domain::ActionKind::AllIn, {}, {}};
      } else {
        action.amount = static_cast<std::uint64_t>(chips);
      }
    } else {
      // A call or a fold before the decision ends the street between two
      // players: only a third player's bet can have kept it going.
      return make_error(heads_up_limit_text(2 + std::max<std::size_t>(third_players.size(), 1)));
    }
    // The added chips are capped at what was behind, so `mine` never exceeds `stack_start`.
    mine += std::min(chips, std::max<std::int64_t>(behind, 0));
    line.before.push_back(action);
  }
  if (!third_players.empty()) return make_error(heads_up_limit_text(2 + third_players.size()));
  // A line ending with the actor's own action would have the actor act twice with the opponent
  // silent, which only other players could explain.
  if (actor_next && !*actor_next) return make_error(heads_up_limit_text(3));
  // The chips the actor moves at the decision itself, from the state before it to the step that
  // shows it.
  line.decision_chips =
      static_cast<std::uint64_t>(chips_moved(state, replay.steps[decision_step], actor->player_name));
  return line;
}

std::uint64_t to_hundredths(double amount) {
  constexpr std::uint64_t kLargest = std::numeric_limits<std::uint64_t>::max();
  // 2^64, the first double past the largest 64-bit value.
  constexpr double kPastLargest = 18446744073709551616.0;
  const double scaled = std::round(amount * 100.0);
  // NaN, negatives and anything that rounds below one hundredth become 1: 0.004 rounds to 0 and
  // gives 1.
  if (std::isnan(scaled) || scaled < 1.0) return 1;
  if (scaled >= kPastLargest) return kLargest;
  return static_cast<std::uint64_t>(scaled);
}

Result<PreparedHandSpot> build_spot_from_replay_step(const ImportedHand& hand,
                                                     std::uint64_t step_index) {
  // Builds the replay anew and leaves `decision_fold_stays` at its default.
  VX_TRY(HandReplay replay, build_hand_replay(hand));
  return build_spot_from_replay_step(hand, replay, step_index);
}

Result<PreparedHandSpot> build_spot_from_replay_step(const ImportedHand& hand,
                                                     const HandReplay& replay,
                                                     std::uint64_t step_index,
                                                     bool decision_fold_stays) {
  VX_TRY(DecisionFrame frame, find_decision(replay, step_index));
  const ReplayStep& state = replay.steps[frame.state_step];
  const ActiveNames active = active_names(hand, state, frame, decision_fold_stays);

  // Seats are gathered in the state's name order, so `seats[0]` holds the byte-wise smaller name,
  // whichever of the two acts.
  std::vector<const ReplayPlayerState*> seats;
  for (const ReplayPlayerState& seat : state.seats) {
    if (active.contains(seat.player_name)) seats.push_back(&seat);
  }
  if (seats.size() != 2) {
    return make_error(fmt::format(
        "Veltraxin hand-to-spot is currently limited to heads-up decision nodes; found {} active "
        "players (derived from action history)",
        seats.size()));
  }
  const bool first_acts = seats[0]->player_name == frame.acting_player;
  const bool second_acts = seats[1]->player_name == frame.acting_player;
  if (!first_acts && !second_acts) return make_error("Acting player not found in replay state");
  if (first_acts && second_acts) return make_error("Opponent player not found in replay state");
  const ReplayPlayerState& actor = first_acts ? *seats[0] : *seats[1];
  const ReplayPlayerState& opponent = first_acts ? *seats[1] : *seats[0];
  // An all-in on either side leaves no betting to solve, so the spot is refused rather than built
  // with nothing behind.
  if (actor.is_all_in || opponent.is_all_in) {
    return make_error(
        "This decision node is a locked all-in run-out — one player is already all-in, so there "
        "is no postflop strategy to solve. Use the ICM Push/Fold analysis for preflop jam/call "
        "decisions, or pick a street where both players still have chips behind.");
  }
  VX_TRY(std::vector<domain::Card> cards, domain::parse_tournament_board_cards(state.board));

  PreparedHandSpot prepared;
  prepared.imported_hand_id = hand.id;
  prepared.step_index = step_index;
  prepared.acting_player_name = actor.player_name;
  prepared.acting_player_position = position_of(hand, actor.player_name);
  prepared.opponent_player_name = opponent.player_name;
  prepared.opponent_player_position = position_of(hand, opponent.player_name);
  prepared.action_history = first_actions(hand, frame.prior_actions);

  domain::SpotConfig& spot = prepared.spot;
  spot.game = domain::SpotGame::NLHE;
  spot.position1 = domain::PlayerSide::OOP;
  spot.position2 = domain::PlayerSide::IP;
  spot.first_to_act = domain::PlayerSide::OOP;
  // The stacks are what each has behind at the decision, and the pot holds every chip put in so
  // far, including a bet the actor faces.
  spot.stack_effective = to_hundredths(std::min(actor.stack, opponent.stack));
  spot.pot_initial = to_hundredths(state.pot);
  spot.small_blind = to_hundredths(hand.blinds.small_blind);
  spot.big_blind = to_hundredths(hand.blinds.big_blind);
  spot.board = domain::Board{std::move(cards), frame.street};
  spot.prior_action_summary = prior_action_summary(prepared.action_history);
  // The opponent's street commitment less the actor's, positive only when the actor has a bet to
  // answer.
  prepared.warnings =
      spot_warnings(prepared, frame.street, to_hundredth(opponent.committed - actor.committed));
  return prepared;
}

std::string write_prepared_hand_spot_json(const PreparedHandSpot& spot) {
  return json::to_text(spot);
}

}  // namespace veltraxin::hand_history
