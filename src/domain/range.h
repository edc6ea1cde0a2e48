#pragma once
#include <string>
#include <unordered_map>

namespace veltraxin::domain {

// A player's range: weight (0..1, the share of the combo in the range) by
// combo key ("KhAs"). A combo is in the range when its weight is above 0.
// The map has no order; writers and fingerprints must not rely on one.
struct PlayerRange {
  std::unordered_map<std::string, double> combos;

  bool operator==(const PlayerRange&) const = default;
};

}  // namespace veltraxin::domain
