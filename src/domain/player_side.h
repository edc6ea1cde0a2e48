#pragma once
// The two postflop players and the three orders in which records list them.
// They do not agree, so index through these names instead of bare 0 and 1:
//   - PlayerSide codes (a node's `active_player`, the engine's node kinds):
//     0 = IP, 1 = OOP;
//   - a node's `stacks` are indexed by the PlayerSide code: [IP, OOP];
//   - a solve configuration's `ranges` are listed [OOP, IP].
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "domain/string_enum_kind.h"

namespace veltraxin::domain {

enum class PlayerSide : std::uint8_t { IP = 0, OOP = 1 };

inline constexpr PlayerSide opponent_of(PlayerSide side) {
  return side == PlayerSide::IP ? PlayerSide::OOP : PlayerSide::IP;
}

// Position of a side in a node's `stacks` (and any other per-side array kept
// in PlayerSide code order).
inline constexpr std::size_t stack_slot(PlayerSide side) {
  return static_cast<std::size_t>(side);
}
inline constexpr std::size_t kIpStackSlot = stack_slot(PlayerSide::IP);    // 0
inline constexpr std::size_t kOopStackSlot = stack_slot(PlayerSide::OOP);  // 1

// Position of a side in a solve configuration's `ranges`, which lists the
// out-of-position range first.
inline constexpr std::size_t kOopRangeSlot = 0;
inline constexpr std::size_t kIpRangeSlot = 1;
inline constexpr std::size_t range_slot(PlayerSide side) {
  return side == PlayerSide::OOP ? kOopRangeSlot : kIpRangeSlot;
}

}  // namespace veltraxin::domain

namespace veltraxin::json {

template <>
struct EnumForm<domain::PlayerSide> {
  static constexpr std::array<std::string_view, 2> names{"IP", "OOP"};
};
// Exactly "IP" or "OOP", from a JSON string only.
template <>
struct Kind<domain::PlayerSide> : domain::StringEnumKind<domain::PlayerSide> {};

}  // namespace veltraxin::json
