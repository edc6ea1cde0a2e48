#pragma once
// A player's observed hands as a 13 x 13 grid of preflop classes, for one
// preflop scenario (and optionally one position). Rows and columns run from
// ace down to two; the diagonal holds pairs, right of it suited classes, left
// of it offsuit ones. Readers accept any number of rows and cells.

#include "domain/string_enum_kind.h"
#include "hand_history/imported_hand.h"
#include "json/record.h"

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace veltraxin::villains {

enum class PreflopScenario : std::uint8_t {
  Open,
  Limp,
  DefendCall,
  ThreeBet,
  ColdCall,
  Squeeze,
  CallVsThreeBet,
  FoldVsThreeBet,
  FourBet,
  Other,
};

struct MatrixCell {
  std::string combo_label;  // the hand class, "AKs"
  std::uint32_t observed_count = 0;

  bool operator==(const MatrixCell&) const = default;
};

struct VillainMatrix {
  std::optional<std::string> position;  // none: hands at every position
  PreflopScenario scenario = PreflopScenario::Open;
  std::vector<std::vector<MatrixCell>> cells;
  std::uint32_t scenario_participation_count = 0;
  std::uint32_t observed_count = 0;  // hands whose hole cards were shown and counted

  bool operator==(const VillainMatrix&) const = default;
};

inline constexpr std::size_t kMatrixSide = 13;

// The matrix with its 169 labelled cells, every count zero.
VillainMatrix empty_matrix(std::optional<std::string> position, PreflopScenario scenario);

// The row and column of a class label written as the matrix writes it (upper
// case, higher rank first: "AA", "AKs", "AKo"); none for any other text.
std::optional<std::pair<std::size_t, std::size_t>> matrix_cell_of(std::string_view label);

// The hero's dealt classes in the hands where `hero_alias` is the hero, sat
// at `position` (when given) and entered the pot by `scenario`. Every such
// hand counts in both totals, even when its cards name no class.
VillainMatrix build_hero_matrix(std::span<const hand_history::ImportedHand> hands,
                                std::string_view hero_alias,
                                const std::optional<std::string>& position,
                                PreflopScenario scenario);

// The same for a villain, matched by alias alone (whatever the room): every
// matching hand counts in `scenario_participation_count`, and only the hands
// where he showed two cards fill a cell and `observed_count`.
VillainMatrix build_villain_matrix(std::span<const hand_history::ImportedHand> hands,
                                   std::string_view villain_alias,
                                   const std::optional<std::string>& position,
                                   PreflopScenario scenario);

// One hand added to a matrix begun with empty_matrix(position, scenario), by
// the rules of the builder of the same name: the builders are these over
// every hand in order, and a scan of the store calls them as its hands come.
void add_hero_hand(VillainMatrix& matrix, const hand_history::ImportedHand& hand,
                   std::string_view hero_alias);
void add_villain_hand(VillainMatrix& matrix, const hand_history::ImportedHand& hand,
                      std::string_view villain_alias);

// One weight map per villain (hand class label to weight), the
// `villainRanges` argument of the multiway equity command.
using VillainRanges = std::vector<std::map<std::string, double>>;

}  // namespace veltraxin::villains

template <>
struct veltraxin::json::EnumForm<veltraxin::villains::PreflopScenario> {
  static constexpr std::array<std::string_view, 10> names{
      "Open",    "Limp",           "DefendCall",     "ThreeBet", "ColdCall",
      "Squeeze", "CallVsThreeBet", "FoldVsThreeBet", "FourBet",  "Other"};
};

// A variant name in a JSON string; nothing else.
template <>
struct veltraxin::json::Kind<veltraxin::villains::PreflopScenario>
    : veltraxin::domain::StringEnumKind<veltraxin::villains::PreflopScenario> {};

template <>
struct veltraxin::json::RecordForm<veltraxin::villains::MatrixCell> {
  static constexpr std::string_view name = "MatrixCell";
  static constexpr auto fields =
      std::make_tuple(json::required("combo_label", &villains::MatrixCell::combo_label),
                      json::required("observed_count", &villains::MatrixCell::observed_count));
};

template <>
struct veltraxin::json::RecordForm<veltraxin::villains::VillainMatrix> {
  using V = villains::VillainMatrix;
  static constexpr std::string_view name = "VillainMatrix";
  static constexpr auto fields = std::make_tuple(
      json::optional("position", &V::position), json::required("scenario", &V::scenario),
      json::required("cells", &V::cells),
      json::required("scenario_participation_count", &V::scenario_participation_count),
      json::required("observed_count", &V::observed_count));
};
