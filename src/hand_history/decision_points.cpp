/*
 * Walks a hand's replay and turns each postflop action of the hero, except blind and ante posts,
 * into a DecisionPoint or a SkippedDecision. The step before the action feeds the fold test, and
 * build_spot_from_replay_step makes the spot. build_street_line then traces the line toward the
 * opponent that spot names; a failure in either step records its error text as the skip reason.
 * classify_hand builds one replay and uses it to answer both whether the hand has any decision
 * point and whether it is a tournament or spin hand with a preflop all-in involving the hero.
 */
#include "hand_history/decision_points.h"

#include <algorithm>
#include <string_view>

#include "hand_history/spot_from_step.h"

namespace veltraxin::hand_history {

namespace {

std::string lowered_ascii(std::string_view text) {
  std::string lowered(text);
  for (char& c : lowered) {
    // Only ASCII A to Z change; every other byte is kept.
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lowered;
}

// Blind and ante posts are forced, not decisions, whatever a parser calls them.
bool is_hero_decision(const ImportedHand& hand, const ReplayAction& action) {
  // Names are compared exactly, case included.
  if (action.player_name != hand.hero_name) return false;
  std::string verb = lowered_ascii(action.action);
  // Substring tests, so "posts small blind" or "ANTE 5" are excluded whatever the wording, and an
  // empty verb is excluded too.
  if (verb.empty() || verb.find("post") != std::string::npos ||
      verb.find("ante") != std::string::npos) {
    return false;
  }
  // A real preflop choice is still rejected here.
  return action.street != ActionStreet::Preflop;
}

DecisionPoint decision_point(const ImportedHand& hand, const ReplayAction& action,
                             std::uint64_t step_index, std::uint64_t decision_index,
                             PreparedHandSpot prepared, StreetLine line) {
  DecisionPoint point;
  point.decision_index = decision_index;
  point.street = action.street;
  point.step_index = step_index;
  point.hero_action = to_imported_action(action);
  point.hero_cards = hand.hero_cards;
  // A zero big blind gives 0.0 rather than dividing by zero; 9800 effective over a 100 big blind
  // gives 98.0.
  point.stack_bb = prepared.spot.big_blind == 0
                       ? 0.0
                       : static_cast<double>(prepared.spot.stack_effective) /
                             static_cast<double>(prepared.spot.big_blind);
  // The stack ratio is read before the spot is moved out of `prepared`.
  point.spot = std::move(prepared.spot);
  point.hero_position = std::move(prepared.acting_player_position);
  point.villain_position = std::move(prepared.opponent_player_position);
  point.street_line = std::move(line);
  return point;
}

// A fold facing a bet is a choice like a call; a fold that nothing asked
// for is not priced.
bool folds_facing_bet(const ReplayStep& state, const ReplayAction& action) {
  // Any verb containing "fold" qualifies, in any case.
  if (lowered_ascii(action.action).find("fold") == std::string::npos) return false;
  double own = 0.0;
  double most = 0.0;
  // The folder's own commitment is set apart from the largest one among other seats still in the
  // hand. For example, own 2 against 6 is true, while equal amounts are false.
  for (const ReplayPlayerState& seat : state.seats) {
    if (seat.player_name == action.player_name) {
      own = seat.committed;
    } else if (!seat.is_folded) {
      most = std::max(most, seat.committed);
    }
  }
  return most > own;
}

bool has_decision_point(const std::vector<HeroDecision>& decisions) {
  return std::any_of(decisions.begin(), decisions.end(), [](const HeroDecision& decision) {
    return std::holds_alternative<DecisionPoint>(decision);
  });
}

// Sit&Go hands stay out: the push/fold tools price tournament and spin
// payouts only.
bool is_icm_game(ImportedGameType game_type) {
  return game_type == ImportedGameType::Tournament || game_type == ImportedGameType::SpinAndGo;
}

}  // namespace

Result<std::vector<HeroDecision>> collect_hero_decision_points(const ImportedHand& hand) {
  // A replay failure returns its error before any decision is examined.
  VX_TRY(HandReplay replay, build_hand_replay(hand));
  return collect_hero_decision_points(hand, replay);
}

std::vector<HeroDecision> collect_hero_decision_points(const ImportedHand& hand,
                                                       const HandReplay& replay) {
  std::vector<HeroDecision> decisions;
  // Advances only on points, so points are numbered 0, 1, 2 without gaps even when skips fall
  // between them.
  std::uint64_t next_index = 0;
  for (const ReplayStep& step : replay.steps) {
    if (!step.action || !is_hero_decision(hand, *step.action)) continue;
    // Step 0 never shows an action, so an action step has a state before it.
    const bool fold_stays = folds_facing_bet(replay.steps[step.index - 1], *step.action);
    auto prepared = build_spot_from_replay_step(hand, replay, step.index, fold_stays);
    if (!prepared) {
      decisions.emplace_back(
          SkippedDecision{prepared.error().message, step.index, step.action->street});
      continue;
    }
    // Needs the opponent name the spot builder chose, so it can only run after a spot was made.
    auto line = build_street_line(replay, step.index, prepared->opponent_player_name);
    if (!line) {
      decisions.emplace_back(SkippedDecision{line.error().message, step.index, step.action->street});
      continue;
    }
    decisions.emplace_back(decision_point(hand, *step.action, step.index, next_index++,
                                          std::move(*prepared), std::move(*line)));
  }
  return decisions;
}

bool hand_has_hero_all_in_spot(const ImportedHand& hand) {
  // A replay that fails answers false instead of passing on an error.
  auto replay = build_hand_replay(hand);
  return replay.ok() && hand_has_hero_all_in_spot(hand, *replay);
}

bool hand_has_hero_all_in_spot(const ImportedHand& hand, const HandReplay& replay) {
  for (const ReplayStep& step : replay.steps) {
    if (step.street != ActionStreet::Preflop) continue;
    // Uses the first seat with the hero's name.
    auto hero = std::find_if(step.seats.begin(), step.seats.end(), [&](const ReplayPlayerState& s) {
      return s.player_name == hand.hero_name;
    });
    if (hero == step.seats.end()) continue;
    // Checked before the fold test, so a hero who is all-in counts even if also marked folded.
    if (hero->is_all_in) return true;
    if (hero->is_folded) continue;
    // Compares addresses to leave out the hero's own seat.
    const bool faces_all_in =
        std::any_of(step.seats.begin(), step.seats.end(),
                    [&](const ReplayPlayerState& s) { return &s != &*hero && s.is_all_in; });
    if (faces_all_in) return true;
  }
  return false;
}

AnalyzableHands classify_hands(const std::vector<ImportedHand>& hands) {
  AnalyzableHands result;
  for (const ImportedHand& hand : hands) {
    const HandAnalyzability answer = classify_hand(hand);
    // The two lists are independent, so one id can appear in both.
    if (answer.comparator) result.comparator.push_back(hand.id);
    if (answer.icm) result.icm.push_back(hand.id);
  }
  return result;
}

HandAnalyzability classify_hand(const ImportedHand& hand) {
  auto replay = build_hand_replay(hand);
  if (!replay) return {};  // a hand that cannot be replayed suits neither analysis
  HandAnalyzability answer;
  answer.comparator = has_decision_point(collect_hero_decision_points(hand, *replay));
  answer.icm = is_icm_game(hand.game_type) && hand_has_hero_all_in_spot(hand, *replay);
  return answer;
}

}  // namespace veltraxin::hand_history
