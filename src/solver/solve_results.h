#pragma once
// What a finished solve leaves besides its state: each player's equity
// realization, the strategy of every combo at every decision node, and the
// value of every combo at every terminal.
#include <cstdint>
#include <string>
#include <unordered_map>

namespace veltraxin::solver {

struct PlayerRealization {
  double equity = 0.0;       // showdown share of the pot (a tie counts one half)
  double ev_share = 0.0;     // expected share of the root pot under the solved strategies
  double realization = 0.0;  // ev_share / equity; 0 when equity is 1e-9 or less

  bool operator==(const PlayerRealization&) const = default;
};

struct EquityRealization {
  PlayerRealization oop;
  PlayerRealization ip;
  double root_pot = 0.0;
  bool equity_sampled = false;
  std::uint32_t equity_samples = 0;

  bool operator==(const EquityRealization&) const = default;
};

// "node_id:combo_key" -> action index -> frequency.
struct StrategyMap {
  std::unordered_map<std::string, std::unordered_map<std::uint64_t, double>> data;

  bool operator==(const StrategyMap&) const = default;
};

// Terminal node id -> combo key -> value in chips, from the holder's point of view.
struct EVMap {
  std::unordered_map<std::string, std::unordered_map<std::string, double>> data;

  bool operator==(const EVMap&) const = default;
};

}  // namespace veltraxin::solver
