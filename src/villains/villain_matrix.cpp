/*
 * Fills 13 x 13 hand-class matrices from imported hands. empty_matrix lays out the labelled cells,
 * and matrix_cell_of maps a label back to its row and column. add_hero_hand and add_villain_hand
 * keep only the hands that pass the position filter and the preflop scenario check, then count the
 * cards. For the hero these are the dealt cards; for a villain, only cards shown at showdown.
 */
#include "villains/villain_matrix.h"

#include "domain/hand_class.h"
#include "villains/preflop_scenario.h"

namespace veltraxin::villains {

namespace {

using hand_history::ImportedHand;

// A rank's row and column index is its place in this string: ace 0, two 12.
constexpr std::string_view kRankLetters = "AKQJT98765432";

std::optional<std::size_t> rank_row(char letter) {
  auto at = kRankLetters.find(letter);
  if (at == std::string_view::npos) return std::nullopt;
  return at;
}

// Lower index means higher rank, so labels always put the higher rank first. Example: row 0,
// column 1 gives "AKs" and row 1, column 0 gives "AKo".
std::string cell_label(std::size_t row, std::size_t column) {
  if (row == column) return {kRankLetters[row], kRankLetters[row]};
  if (row < column) return {kRankLetters[row], kRankLetters[column], 's'};
  return {kRankLetters[column], kRankLetters[row], 'o'};
}

// The position filter: with a filter, the player's first recorded position
// must equal it; a hand without one for him does not qualify.
bool at_position(const ImportedHand& hand, std::string_view player,
                 const std::optional<std::string>& position) {
  if (!position) return true;
  for (const auto& entry : hand.positions) {
    // Only the player's first position entry decides; later entries for him are ignored.
    if (entry.player_name == player) return entry.position == *position;
  }
  return false;
}

bool in_scenario(const ImportedHand& hand, std::string_view player, PreflopScenario scenario) {
  // A hand with no preflop actions classifies as none, which never equals a scenario, so it is
  // skipped.
  return classify_preflop_scenario(street_actions(hand, hand_history::ActionStreet::Preflop),
                                   player) == scenario;
}

// Adds one to the cell of the cards' class; false when they name none.
bool count_cards(VillainMatrix& matrix, std::span<const std::string> cards) {
  // The class label must also parse with matrix_cell_of; a failure at either step leaves every
  // count unchanged.
  auto label = domain::combo_class_label(cards);
  if (!label) return false;
  auto cell = matrix_cell_of(*label);
  if (!cell) return false;
  // This assumes the 13 x 13 shape that empty_matrix builds; indexing is row first, then column.
  ++matrix.cells[cell->first][cell->second].observed_count;
  return true;
}

bool seated(const ImportedHand& hand, std::string_view player) {
  for (const auto& seat : hand.players) {
    if (seat.name == player) return true;
  }
  return false;
}

const hand_history::ShownHoleCards* shown_by(const ImportedHand& hand, std::string_view player) {
  if (!hand.showdown) return nullptr;
  for (const auto& shown : hand.showdown->shown_hole_cards) {
    if (shown.player_name == player) return &shown;
  }
  return nullptr;
}

}  // namespace

VillainMatrix empty_matrix(std::optional<std::string> position, PreflopScenario scenario) {
  VillainMatrix matrix;
  matrix.position = std::move(position);
  matrix.scenario = scenario;
  // Rows are appended in order, so cells[r][c] carries cell_label(r, c).
  matrix.cells.resize(kMatrixSide);
  for (std::size_t r = 0; r < kMatrixSide; ++r) {
    matrix.cells[r].reserve(kMatrixSide);
    for (std::size_t c = 0; c < kMatrixSide; ++c) matrix.cells[r].push_back({cell_label(r, c), 0});
  }
  return matrix;
}

std::optional<std::pair<std::size_t, std::size_t>> matrix_cell_of(std::string_view label) {
  // Example: "QQ" gives (2, 2); "QJ" is rejected because its two letters differ.
  if (label.size() == 2) {
    auto rank = rank_row(label[0]);
    if (!rank || label[1] != label[0]) return std::nullopt;
    return std::pair{*rank, *rank};
  }
  if (label.size() != 3) return std::nullopt;
  auto high = rank_row(label[0]);
  auto low = rank_row(label[1]);
  // Rows run from the ace down, so a higher rank has the smaller row.
  if (!high || !low || *high >= *low) return std::nullopt;
  // Suited classes sit above the diagonal: "AKs" gives (0, 1), "AKo" gives (1, 0).
  if (label[2] == 's') return std::pair{*high, *low};
  if (label[2] == 'o') return std::pair{*low, *high};
  return std::nullopt;
}

VillainMatrix build_hero_matrix(std::span<const ImportedHand> hands, std::string_view hero_alias,
                                const std::optional<std::string>& position,
                                PreflopScenario scenario) {
  VillainMatrix matrix = empty_matrix(position, scenario);
  for (const ImportedHand& hand : hands) add_hero_hand(matrix, hand, hero_alias);
  return matrix;
}

VillainMatrix build_villain_matrix(std::span<const ImportedHand> hands,
                                   std::string_view villain_alias,
                                   const std::optional<std::string>& position,
                                   PreflopScenario scenario) {
  VillainMatrix matrix = empty_matrix(position, scenario);
  for (const ImportedHand& hand : hands) add_villain_hand(matrix, hand, villain_alias);
  return matrix;
}

void add_hero_hand(VillainMatrix& matrix, const ImportedHand& hand, std::string_view hero_alias) {
  // The hero name must match exactly and exactly two cards must have been dealt.
  if (hand.hero_name != hero_alias || hand.hero_cards.size() != 2) return;
  if (!at_position(hand, hero_alias, matrix.position)) return;
  if (!in_scenario(hand, hero_alias, matrix.scenario)) return;
  ++matrix.scenario_participation_count;
  ++matrix.observed_count;
  count_cards(matrix, hand.hero_cards);
}

void add_villain_hand(VillainMatrix& matrix, const ImportedHand& hand,
                      std::string_view villain_alias) {
  // The villain is found by exact seat name.
  if (!seated(hand, villain_alias)) return;
  if (!at_position(hand, villain_alias, matrix.position)) return;
  if (!in_scenario(hand, villain_alias, matrix.scenario)) return;
  ++matrix.scenario_participation_count;
  const auto* shown = shown_by(hand, villain_alias);
  // observed_count rises only when the shown cards land in a cell.
  if (shown && count_cards(matrix, shown->cards)) ++matrix.observed_count;
}

}  // namespace veltraxin::villains
