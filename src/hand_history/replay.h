#pragma once
// The replay of a stored hand: one table state per event (the start after
// antes and blinds, the first moment of each later street, each action), so
// that the page can step through the hand and any moment can become a solver
// spot or be scanned for hero decisions. Computed on demand, never stored.
//
// The working amounts keep full precision; only the snapshots a step shows
// are taken to the nearest hundredth (and a shown stack never below 0), so
// rounding never accumulates over a long hand.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "core/result.h"
#include "hand_history/imported_hand.h"
#include "json/record.h"

namespace veltraxin::hand_history {

struct ReplayPlayerState {
  std::string player_name;
  double stack = 0.0;
  double committed = 0.0;  // put in on the current street; antes never count
  bool is_folded = false;
  bool is_all_in = false;
  bool operator==(const ReplayPlayerState&) const = default;
};

// The `ImportedAction` a step applies, with the street of its group.
struct ReplayAction {
  ActionStreet street = ActionStreet::Preflop;
  std::string player_name;
  std::string action;
  std::optional<double> amount;
  std::optional<double> total_amount;
  std::string raw;
  bool operator==(const ReplayAction&) const = default;
};

struct ReplayStep {
  std::uint64_t index = 0;
  ActionStreet street = ActionStreet::Preflop;
  std::vector<std::string> board;
  double pot = 0.0;
  std::vector<ReplayPlayerState> seats;  // ascending byte order of the names
  std::optional<ReplayAction> action;    // none for step 0 and each street's first step
  bool operator==(const ReplayStep&) const = default;
};

struct HandReplay {
  std::string hand_id;  // the room's number of the hand, not the stored id
  std::string hero_name;
  PokerRoom room = PokerRoom::Unknown;
  double initial_pot = 0.0;
  std::vector<ReplayStep> steps;
  bool operator==(const HandReplay&) const = default;
};

// One blind read from a "posts" line of the raw text.
struct BlindPost {
  std::string poster;
  double amount = 0.0;
  bool operator==(const BlindPost&) const = default;
};

Result<HandReplay> build_hand_replay(const ImportedHand& hand);

// The blind posts of a hand's text, in text order; a line yields at most one.
std::vector<BlindPost> read_blind_posts(std::string_view raw_text);

// Times 100, to the nearest integer with halves away from zero, over 100.
double to_hundredth(double value);

ImportedAction to_imported_action(const ReplayAction& action);

std::string write_hand_replay_json(const HandReplay& replay);

}  // namespace veltraxin::hand_history

namespace veltraxin::json {

template <>
struct RecordForm<hand_history::ReplayPlayerState> {
  using S = hand_history::ReplayPlayerState;
  static constexpr std::string_view name = "ReplayPlayerState";
  static constexpr auto fields =
      std::make_tuple(required("player_name", &S::player_name), required("stack", &S::stack),
                      required("committed", &S::committed), required("is_folded", &S::is_folded),
                      required("is_all_in", &S::is_all_in));
};

template <>
struct RecordForm<hand_history::ReplayAction> {
  using A = hand_history::ReplayAction;
  static constexpr std::string_view name = "ReplayAction";
  static constexpr auto fields =
      std::make_tuple(required("street", &A::street), required("player_name", &A::player_name),
                      required("action", &A::action), optional("amount", &A::amount),
                      optional("total_amount", &A::total_amount), required("raw", &A::raw));
};

template <>
struct RecordForm<hand_history::ReplayStep> {
  using S = hand_history::ReplayStep;
  static constexpr std::string_view name = "ReplayStep";
  static constexpr auto fields = std::make_tuple(
      required("index", &S::index), required("street", &S::street), required("board", &S::board),
      required("pot", &S::pot), required("seats", &S::seats), optional("action", &S::action));
};

template <>
struct RecordForm<hand_history::HandReplay> {
  using R = hand_history::HandReplay;
  static constexpr std::string_view name = "HandReplay";
  static constexpr auto fields =
      std::make_tuple(required("hand_id", &R::hand_id), required("hero_name", &R::hero_name),
                      required("room", &R::room), required("initial_pot", &R::initial_pot),
                      required("steps", &R::steps));
};

}  // namespace veltraxin::json
