#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/result.h"
#include "domain/board.h"
#include "domain/player_side.h"
#include "domain/string_enum_kind.h"
#include "json/record.h"

namespace veltraxin::domain {

enum class SpotGame : std::uint8_t { NLHE = 0, MTT = 1, SpinGo = 2 };

// One postflop spot. Chip amounts are unsigned chip counts.
struct SpotConfig {
  SpotGame game = SpotGame::NLHE;
  PlayerSide position1 = PlayerSide::IP;
  PlayerSide position2 = PlayerSide::IP;
  std::uint64_t stack_effective = 0;
  std::uint64_t pot_initial = 0;
  std::uint64_t small_blind = 0;
  std::uint64_t big_blind = 0;
  std::uint64_t ante = 0;
  std::uint64_t dead_money = 0;
  double rake_pct = 0.0;       // fraction of a showdown pot; 0 or below: no rake
  std::uint64_t rake_cap = 0;  // 0: no cap
  Board board;
  std::string prior_action_summary;
  PlayerSide first_to_act = PlayerSide::IP;

  bool operator==(const SpotConfig&) const = default;
};

// The spot as one JSON object value (keys sorted when written): the form the
// solve fingerprints hash, so every key and number form here is part of them.
json::Value write_spot_config_value(const SpotConfig& spot);
// Compact text, keys in declaration order: the stored form.
Result<std::string> write_spot_config_json(const SpotConfig& spot);
// A whole JSON document holding a spot.
Result<SpotConfig> parse_spot_config_json(std::string_view text);

}  // namespace veltraxin::domain

namespace veltraxin::json {

// Lenient: any string other than exactly "MTT" or "SpinGo" reads as NLHE; a
// value that is not a string is refused.
template <>
struct EnumForm<domain::SpotGame> {
  static constexpr std::array<std::string_view, 3> names{"NLHE", "MTT", "SpinGo"};
  static constexpr domain::SpotGame fallback = domain::SpotGame::NLHE;
};
template <>
struct Kind<domain::SpotGame> : domain::StringEnumKind<domain::SpotGame> {};

template <>
struct RecordForm<domain::SpotConfig> {
  using S = domain::SpotConfig;
  static constexpr std::string_view name = "SpotConfig";
  static constexpr auto fields = std::make_tuple(
      required("game", &S::game), required("position1", &S::position1),
      required("position2", &S::position2), required("stack_effective", &S::stack_effective),
      required("pot_initial", &S::pot_initial), required("small_blind", &S::small_blind),
      required("big_blind", &S::big_blind), required("ante", &S::ante),
      required("dead_money", &S::dead_money), defaulted("rake_pct", &S::rake_pct, 0.0),
      defaulted("rake_cap", &S::rake_cap, std::uint64_t{0}), required("board", &S::board),
      required("prior_action_summary", &S::prior_action_summary),
      required("first_to_act", &S::first_to_act));
};

}  // namespace veltraxin::json
