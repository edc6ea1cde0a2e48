/*
 * Provides the checks shared by both parsers after a hand is read, and the position labelling.
 * `validate_imported_hand` runs each rule in a fixed order and adds one message per failing rule,
 * so a hand can collect several messages and passes only with none. `assign_table_positions` sorts
 * the seated players by seat, rotates the button's player to the front and pairs the players, in
 * that order, with the label table chosen by head count.
 */
#include "hand_history/hand_checks.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <utility>

#include "hand_history/hand_text.h"

namespace veltraxin::hand_history {

namespace {

// The first name seated more than once. Seats are few, so a plain scan.
const std::string* first_name_seated_twice(const std::vector<ImportedPlayer>& players) {
  // Names are compared exactly; for players A, B, A the result is A, the earlier of the pair.
  for (std::size_t i = 0; i < players.size(); ++i) {
    for (std::size_t j = i + 1; j < players.size(); ++j) {
      if (players[j].name == players[i].name) return &players[i].name;
    }
  }
  return nullptr;
}

// The first seat number given to two players.
std::optional<std::uint8_t> first_seat_taken_twice(const std::vector<ImportedPlayer>& players) {
  for (std::size_t i = 0; i < players.size(); ++i) {
    // Players without a seat are skipped here, and an empty seat never equals a set one, so they
    // never count as sharing.
    if (!players[i].seat) continue;
    for (std::size_t j = i + 1; j < players.size(); ++j) {
      if (players[j].seat == players[i].seat) return players[i].seat;
    }
  }
  return std::nullopt;
}

}  // namespace

std::vector<std::string> validate_imported_hand(const ImportedHand& hand) {
  std::vector<std::string> messages;
  // Each rule adds its message independently, so the order of the calls below is the order of the
  // messages.
  auto fail_when = [&](bool failed, const char* message) {
    if (failed) messages.emplace_back(message);
  };
  fail_when(hand.room == PokerRoom::Unknown, "room is required");
  fail_when(is_blank(hand.hand_id), "handId is required");
  fail_when(is_blank(hand.hero_name), "heroName is required");
  fail_when(is_blank(hand.stakes), "stakes is required");
  fail_when(hand.players.empty(), "players must contain at least one player");
  // A player seated twice, two players in one seat, or a board past the
  // river is what a text holding two hands' lines reads as: no single hand
  // has any of them. The seat tells when the other hand is another table's,
  // with no player in common.
  if (const std::string* name = first_name_seated_twice(hand.players)) {
    messages.push_back(fmt::format("players must not seat '{}' twice", *name));
  }
  if (auto seat = first_seat_taken_twice(hand.players)) {
    messages.push_back(fmt::format("players must not share seat {}", *seat));
  }
  fail_when(hand.stacks.empty(), "stacks must contain at least one entry");
  // Six or more cards can only come from two hands' board lines.
  fail_when(hand.board.size() > 5, "board must hold at most 5 cards");
  fail_when(is_blank(hand.raw_text), "rawText is required");
  fail_when(is_blank(hand.parser_version), "parserVersion is required");
  return messages;
}

namespace {

// Labels from the button round the table, by the number of seated players.
std::span<const std::string_view> labels_for(std::size_t seated) {
  static constexpr std::array<std::string_view, 2> k2{"BTN", "BB"};
  static constexpr std::array<std::string_view, 3> k3{"BTN", "SB", "BB"};
  static constexpr std::array<std::string_view, 4> k4{"BTN", "SB", "BB", "UTG"};
  static constexpr std::array<std::string_view, 5> k5{"BTN", "SB", "BB", "UTG", "CO"};
  static constexpr std::array<std::string_view, 6> k6{"BTN", "SB", "BB", "UTG", "HJ", "CO"};
  static constexpr std::array<std::string_view, 7> k7{"BTN", "SB", "BB", "UTG", "MP", "HJ", "CO"};
  static constexpr std::array<std::string_view, 8> k8{"BTN",  "SB", "BB", "UTG",
                                                      "UTG1", "MP", "HJ", "CO"};
  static constexpr std::array<std::string_view, 9> k9{"BTN", "SB", "BB", "UTG", "UTG1",
                                                      "MP",  "LJ", "HJ", "CO"};
  static constexpr std::array<std::string_view, 10> k10{"BTN",  "SB", "BB", "UTG", "UTG1",
                                                        "UTG2", "MP", "LJ", "HJ",  "CO"};
  // Fewer than two players get no labels; more than ten get the ten-label table, and
  // `assign_table_positions` leaves the rest unlabelled.
  switch (seated) {
    case 0:
    case 1:
      return {};
    case 2:
      return k2;
    case 3:
      return k3;
    case 4:
      return k4;
    case 5:
      return k5;
    case 6:
      return k6;
    case 7:
      return k7;
    case 8:
      return k8;
    case 9:
      return k9;
    default:
      return k10;
  }
}

}  // namespace

std::vector<ImportedPosition> assign_table_positions(const std::vector<ImportedPlayer>& players,
                                                     std::optional<std::uint8_t> button_seat) {
  if (!button_seat) return {};
  std::vector<std::pair<std::uint8_t, const std::string*>> seated;
  for (const auto& player : players) {
    // Players without a seat number take no part in positions at all.
    if (player.seat) seated.emplace_back(*player.seat, &player.name);
  }
  if (seated.size() < 2) return {};
  // The stable sort keeps input order between players given the same seat.
  std::stable_sort(seated.begin(), seated.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  auto button = std::find_if(seated.begin(), seated.end(),
                             [&](const auto& s) { return s.first == *button_seat; });
  // A button seat with nobody in it gives no positions rather than guessing.
  if (button == seated.end()) return {};
  // Seats 1, 2, 4, 5, 7 and 9 with the button on 4 become 4, 5, 7, 9, 1, 2, which get BTN, SB, BB,
  // UTG, HJ and CO; heads-up, the button's player is BTN and the other BB.
  std::rotate(seated.begin(), button, seated.end());
  auto labels = labels_for(seated.size());
  std::vector<ImportedPosition> positions;
  // With eleven seated players the labels run out at ten, and the eleventh player gets no entry.
  std::size_t count = std::min(seated.size(), labels.size());
  positions.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    positions.push_back(ImportedPosition{*seated[i].second, std::string(labels[i])});
  }
  return positions;
}

}  // namespace veltraxin::hand_history
