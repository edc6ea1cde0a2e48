#pragma once
// A heads-up solver spot from one moment of a stored hand's replay.
//
// The acting player always takes the OOP side and acts first: the spot is the
// decision as seen by whoever acts, not the table's geometry. Only moments
// with exactly two players left, neither of them all-in, can be reduced.
// Which players are left is judged from the whole street of the decision,
// so a player who folds later on that street is already out; but a fold after
// the decision never takes the pot below two players, or the decision that
// won the pot (a bet the opponent folded to) could never be studied.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "core/result.h"
#include "domain/action.h"
#include "domain/spot.h"
#include "hand_history/imported_hand.h"
#include "hand_history/replay.h"
#include "json/record.h"

namespace veltraxin::hand_history {

struct PreparedHandSpot {
  std::string imported_hand_id;
  std::uint64_t step_index = 0;  // the step asked for, not the decision's own step
  std::string acting_player_name;
  std::optional<std::string> acting_player_position;
  std::string opponent_player_name;
  std::optional<std::string> opponent_player_position;
  domain::SpotConfig spot;
  std::vector<ImportedAction> action_history;  // the actions before the decision
  std::vector<std::string> warnings;
  bool operator==(const PreparedHandSpot&) const = default;
};

// The decision's street as it was played up to the decision, in the spot's
// chip units (hundredths of the hand's amounts): what a betting tree needs to
// reach the node the acting player really faced. The two players start the
// street level, on the smaller of their stacks; a bet of the bigger stack
// that covers the smaller one is an all-in there.
struct StreetLine {
  std::uint64_t pot_start = 0;    // the pot when the street began
  std::uint64_t stack_start = 0;  // the smaller of the two stacks then
  bool actor_acts_first = true;   // the acting player opened the street
  // The two players' actions on the street before the decision, oldest
  // first, each with the chips it put in (Bet and Raise amounts).
  std::vector<domain::Action> before;
  std::uint64_t decision_chips = 0;  // what the decision itself puts in
  bool operator==(const StreetLine&) const = default;
};

// The street line of the action shown at `action_step` (a step with an
// action) against `opponent`. A third player who put chips in on the street
// before it makes the moment multiway: refused with the heads-up text.
Result<StreetLine> build_street_line(const HandReplay& replay, std::uint64_t action_step,
                                     std::string_view opponent);

// A hand amount as a spot's unsigned chip count: times 100, halves away from
// zero, at least 1, saturating at the largest 64-bit value (NaN counts as 0).
std::uint64_t to_hundredths(double amount);

Result<PreparedHandSpot> build_spot_from_replay_step(const ImportedHand& hand,
                                                     std::uint64_t step_index);
// The same over a replay already built from `hand`, for callers that take
// several spots of one hand. With `decision_fold_stays`, a decision that is
// itself a fold keeps its player in: the fold is the choice being studied.
Result<PreparedHandSpot> build_spot_from_replay_step(const ImportedHand& hand,
                                                     const HandReplay& replay,
                                                     std::uint64_t step_index,
                                                     bool decision_fold_stays = false);

std::string write_prepared_hand_spot_json(const PreparedHandSpot& spot);

}  // namespace veltraxin::hand_history

namespace veltraxin::json {

template <>
struct RecordForm<hand_history::PreparedHandSpot> {
  using P = hand_history::PreparedHandSpot;
  static constexpr std::string_view name = "PreparedHandSpot";
  static constexpr auto fields = std::make_tuple(
      required("imported_hand_id", &P::imported_hand_id), required("step_index", &P::step_index),
      required("acting_player_name", &P::acting_player_name),
      optional("acting_player_position", &P::acting_player_position),
      required("opponent_player_name", &P::opponent_player_name),
      optional("opponent_player_position", &P::opponent_player_position),
      required("spot", &P::spot), required("action_history", &P::action_history),
      required("warnings", &P::warnings));
};

}  // namespace veltraxin::json
