#pragma once
#include <cstdint>

namespace veltraxin::domain {

// The betting round a board belongs to; the codes are the stored ones.
enum class Street : std::uint8_t { Preflop = 0, Flop = 1, Turn = 2, River = 3 };

}  // namespace veltraxin::domain
