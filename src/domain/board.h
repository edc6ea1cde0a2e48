#pragma once
#include <vector>

#include "domain/card.h"
#include "domain/street.h"

namespace veltraxin::domain {

// The community cards in the order dealt (none preflop, up to five) and the
// street they belong to. Nothing ties the card count to the street.
struct Board {
  std::vector<Card> cards;
  Street street = Street::Preflop;

  bool operator==(const Board&) const = default;
};

}  // namespace veltraxin::domain
