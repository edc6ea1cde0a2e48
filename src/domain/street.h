#pragma once
#include <array>
#include <cstdint>
#include <string_view>

#include "domain/string_enum_kind.h"

namespace veltraxin::domain {

// The betting round a board belongs to; the codes are the stored ones.
enum class Street : std::uint8_t { Preflop = 0, Flop = 1, Turn = 2, River = 3 };

}  // namespace veltraxin::domain

namespace veltraxin::json {

template <>
struct EnumForm<domain::Street> {
  static constexpr std::array<std::string_view, 4> names{"Preflop", "Flop", "Turn", "River"};
};
// Exact, case-sensitive names, from a JSON string only.
template <>
struct Kind<domain::Street> : domain::StringEnumKind<domain::Street> {};

}  // namespace veltraxin::json
