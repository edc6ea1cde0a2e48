#pragma once
// How a tournament figure is known: read from the lobby, inferred from hands,
// carried over from an older observation, or not known at all.

#include "domain/string_enum_kind.h"
#include "json/record.h"

#include <array>
#include <cstdint>
#include <string_view>

namespace veltraxin::tournament {

enum class StateConfidence : std::uint8_t { Confirmed, Inferred, Stale, Unknown };

}  // namespace veltraxin::tournament

template <>
struct veltraxin::json::EnumForm<veltraxin::tournament::StateConfidence> {
  static constexpr std::array<std::string_view, 4> names{"confirmed", "inferred", "stale",
                                                         "unknown"};
};

// A variant name in a JSON string; nothing else.
template <>
struct veltraxin::json::Kind<veltraxin::tournament::StateConfidence>
    : veltraxin::domain::StringEnumKind<veltraxin::tournament::StateConfidence> {};
