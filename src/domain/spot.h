#pragma once
#include <cstdint>
#include <string>

#include "domain/board.h"
#include "domain/player_side.h"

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

}  // namespace veltraxin::domain
