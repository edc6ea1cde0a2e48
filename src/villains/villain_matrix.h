#pragma once
// A player's observed hands as a 13 x 13 grid of preflop classes, for one
// preflop scenario (and optionally one position). Rows and columns run from
// ace down to two; the diagonal holds pairs, right of it suited classes, left
// of it offsuit ones. Readers accept any number of rows and cells.

#include "domain/string_enum_kind.h"
#include "json/record.h"

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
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

// One weight map per villain (hand class or combo label to weight), the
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
