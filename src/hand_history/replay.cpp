/*
 * Rebuilds a stored hand event by event from its stacks, antes, the blind lines of its raw text
 * and its street-grouped actions, producing the `HandReplay`. Working seats live in a name-keyed
 * table that each action updates in place, and after each event `snapshot` copies that table into
 * a step. Antes and blinds go in before step 0, so its pot is the initial pot. Each street after
 * preflop clears the per-street commitments before its own first step. Blinds are read from the
 * raw text, so they count only when that text is present.
 */
#include "hand_history/replay.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>

#include "hand_history/hand_text.h"
#include "hand_history/hand_walk.h"

namespace veltraxin::hand_history {

namespace {

// A stack this close to zero is spent: amounts printed with two decimals and
// summed in floating point leave crumbs of that size.
constexpr double kAllInTolerance = 0.001;

// The live, unrounded state of one player; `committed` holds only the current street's chips, so a
// raise to a total can be turned into the chips it adds.
struct WorkingSeat {
  double stack = 0.0;
  double committed = 0.0;
  bool folded = false;
  bool all_in = false;
};

// Keyed by name: std::string compares as unsigned bytes, which gives the
// seats their shown order (a name that prefixes another comes first).
using SeatTable = std::map<std::string, WorkingSeat>;

// Longer markers first: "posts small & big blinds" must not be read by the
// plain small-blind marker, and the colon forms name the poster exactly.
constexpr std::array<std::string_view, 9> kBlindMarkers{
    ": posts dead small blind ", ": posts dead big blind ", ": posts small & big blinds ",
    ": posts small blind ",      ": posts big blind ",      " posts dead small blind ",
    " posts dead big blind ",    " posts small blind ",     " posts big blind "};

void erase_all(std::string& text, std::string_view piece) {
  // After an erase the search resumes at the same offset, because the text behind it has shifted
  // left onto that spot.
  for (std::size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at)) {
    text.erase(at, piece.size());
  }
}

// What a room may print after a posted amount: the post took the player's
// last chip, was made to come into the game out of position, or is dead
// money. The amount is in the pot all the same.
constexpr std::array<std::string_view, 3> kPostNotes{" and is all-in", " out of position", " dead"};

std::string_view without_post_notes(std::string_view text) {
  // Repeats until a full pass drops nothing, so notes in either order go: "$0.50 and is all-in out
  // of position" loses " out of position" in the first pass and " and is all-in" in the second,
  // leaving "$0.50".
  for (bool dropped = true; dropped;) {
    dropped = false;
    text = trim_white_space(text);
    for (std::string_view note : kPostNotes) {
      if (ends_with(text, note)) {
        text.remove_suffix(note.size());
        dropped = true;
      }
    }
  }
  return text;
}

std::optional<double> read_blind_amount(std::string_view after_marker) {
  std::string_view trimmed = without_post_notes(after_marker);
  // Brackets may wrap the amount, as in "[$1,000.00]"; they are peeled from the ends first, and
  // any left inside go with the currency signs below, leaving "1,000.00".
  while (!trimmed.empty() && (trimmed.front() == '[' || trimmed.front() == '(')) {
    trimmed.remove_prefix(1);
  }
  while (!trimmed.empty() && (trimmed.back() == ']' || trimmed.back() == ')')) {
    trimmed.remove_suffix(1);
  }
  std::string text(trimmed);
  for (std::string_view sign : {"$", "(", ")", "[", "]", "\xC2\xA3", "\xC2\xA5", "\xE2\x82\xAC"}) {
    erase_all(text, sign);
  }
  text = std::string(trim_white_space(text));
  // "1,000.00" groups thousands; "0,50" is a decimal comma.
  if (text.find('.') != std::string::npos) {
    erase_all(text, ",");
  } else {
    std::replace(text.begin(), text.end(), ',', '.');
  }
  double value = 0.0;
  if (read_decimal_with_suffix(text, value)) return std::nullopt;
  return value;
}

std::optional<BlindPost> read_blind_line(std::string_view line) {
  // Markers are tried in array order. A marker that is found but whose tail does not read as an
  // amount lets the next marker try. The poster is the trimmed text before the marker, so the
  // colon forms give "Bob" rather than "Bob:".
  for (std::string_view marker : kBlindMarkers) {
    std::size_t at = line.find(marker);
    if (at == std::string_view::npos) continue;
    if (auto amount = read_blind_amount(line.substr(at + marker.size()))) {
      return BlindPost{std::string(trim_white_space(line.substr(0, at))), *amount};
    }
  }
  return std::nullopt;
}

// How much of the hand's final board a street shows; the min keeps the slice inside a short board,
// so a Turn group with a 3-card board shows 3 cards.
std::vector<std::string> board_of(ActionStreet street, const std::vector<std::string>& board) {
  std::size_t shown = 0;
  switch (street) {
    case ActionStreet::Preflop:
      shown = 0;
      break;
    case ActionStreet::Flop:
      shown = 3;
      break;
    case ActionStreet::Turn:
      shown = 4;
      break;
    case ActionStreet::River:
    case ActionStreet::Showdown:
    case ActionStreet::Summary:
      shown = board.size();
      break;
  }
  shown = std::min(shown, board.size());
  return {board.begin(), board.begin() + static_cast<std::ptrdiff_t>(shown)};
}

ReplayStep snapshot(std::uint64_t index, ActionStreet street, std::vector<std::string> board,
                    double pot, const SeatTable& table) {
  ReplayStep step;
  step.index = index;
  step.street = street;
  step.board = std::move(board);
  step.pot = to_hundredth(pot);
  step.seats.reserve(table.size());
  for (const auto& [name, seat] : table) {
    step.seats.push_back(ReplayPlayerState{name, to_hundredth(std::max(seat.stack, 0.0)),
                                           to_hundredth(seat.committed), seat.folded, seat.all_in});
  }
  return step;
}

void move_chips(WorkingSeat& seat, double& pot, double chips) {
  seat.stack -= chips;
  pot += chips;
}

// For "bet" and "call" the amount is the chips added, while "raise" names the street total:
// committed 0.50 raising to 2.00 moves 1.50 and sets committed to 2.00. "all_in" takes the total
// less what is committed, else the plain amount, else the whole remaining stack. A bet or call
// without an amount moves nothing, and any verb other than these five fails the replay.
Status apply_action(const ImportedAction& action, WorkingSeat& seat, double& pot) {
  const std::string& verb = action.action;
  if (verb == "bet" || verb == "call") {
    double chips = action.amount.value_or(0.0);
    move_chips(seat, pot, chips);
    seat.committed += chips;
    seat.all_in = seat.stack <= kAllInTolerance;
  } else if (verb == "raise") {
    double target = action.total_amount ? *action.total_amount : action.amount.value_or(0.0);
    move_chips(seat, pot, std::max(target - seat.committed, 0.0));
    seat.committed = target;
    seat.all_in = seat.stack <= kAllInTolerance;
  } else if (verb == "all_in") {
    double chips = action.total_amount ? std::max(*action.total_amount - seat.committed, 0.0)
                   : action.amount     ? *action.amount
                                       : std::max(seat.stack, 0.0);
    move_chips(seat, pot, chips);
    seat.committed += chips;
    seat.all_in = true;
  } else if (verb == "fold") {
    seat.folded = true;
  } else if (verb != "check") {
    return make_error("Unsupported replay action '" + verb + "'");
  }
  return {};
}

// A later stack entry for the same name overwrites an earlier one; with no stacks there is nothing
// to replay, so it fails.
Result<SeatTable> starting_table(const ImportedHand& hand) {
  SeatTable table;
  for (const ImportedStack& stack : hand.stacks) {
    table[stack.player_name] = WorkingSeat{stack.amount, 0.0, false, false};
  }
  if (table.empty()) return make_error("Replay cannot be built without stack data");
  return table;
}

}  // namespace

double to_hundredth(double value) {
  return std::round(value * 100.0) / 100.0;
}

std::vector<BlindPost> read_blind_posts(std::string_view raw_text) {
  std::vector<BlindPost> posts;
  for (std::string_view line : hand_lines(raw_text)) {
    if (auto post = read_blind_line(line)) posts.push_back(std::move(*post));
  }
  return posts;
}

ImportedAction to_imported_action(const ReplayAction& action) {
  return ImportedAction{action.player_name, action.action, action.amount, action.total_amount,
                        action.raw};
}

// Antes leave the stack but not `committed`, while blinds add to both, so a preflop raise to a
// total counts the blind already posted. An ante by a player with no stack fails the replay; a
// blind by one is skipped.
Result<HandReplay> build_hand_replay(const ImportedHand& hand) {
  VX_TRY(SeatTable table, starting_table(hand));
  double pot = 0.0;
  for (const ImportedAnte& ante : hand.antes) {
    auto seat = table.find(ante.player_name);
    if (seat == table.end()) return make_error("Unknown player in ante: " + ante.player_name);
    move_chips(seat->second, pot, ante.amount);
    // An ante or blind may take a player's last chip.
    seat->second.all_in = seat->second.stack <= kAllInTolerance;
  }
  for (const BlindPost& post : read_blind_posts(hand.raw_text)) {
    auto seat = table.find(post.poster);
    if (seat == table.end()) continue;  // a sitting-out or unlisted poster
    move_chips(seat->second, pot, post.amount);
    seat->second.committed += post.amount;
    seat->second.all_in = seat->second.stack <= kAllInTolerance;
  }

  HandReplay replay{hand.hand_id, hand.hero_name, hand.room, to_hundredth(pot), {}};
  replay.steps.push_back(snapshot(0, ActionStreet::Preflop, {}, pot, table));
  for (const ImportedStreetActions& group : hand.actions_by_street) {
    std::vector<std::string> board = board_of(group.street, hand.board);
    // Preflop has no street-start step of its own: step 0, taken after antes and blinds, stands
    // for it, and the blinds' commitments are kept rather than cleared.
    if (group.street != ActionStreet::Preflop) {
      for (auto& entry : table) entry.second.committed = 0.0;
      replay.steps.push_back(snapshot(replay.steps.size(), group.street, board, pot, table));
    }
    for (const ImportedAction& action : group.actions) {
      auto seat = table.find(action.player_name);
      if (seat == table.end()) return make_error("Unknown player in action: " + action.player_name);
      VX_CHECK(apply_action(action, seat->second, pot));
      // The tolerance lets floating crumbs pass, but an action that takes more than the stack
      // fails the replay.
      if (seat->second.stack < -kAllInTolerance) {
        return make_error("Replay stack went negative for " + action.player_name);
      }
      ReplayStep step = snapshot(replay.steps.size(), group.street, board, pot, table);
      step.action = ReplayAction{group.street,  action.player_name,  action.action,
                                 action.amount, action.total_amount, action.raw};
      replay.steps.push_back(std::move(step));
    }
  }
  return replay;
}

std::string write_hand_replay_json(const HandReplay& replay) {
  return json::to_text(replay);
}

}  // namespace veltraxin::hand_history
