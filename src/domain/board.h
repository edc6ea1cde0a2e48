#pragma once
#include <vector>

#include "domain/card.h"
#include "domain/street.h"
#include "json/record.h"

namespace veltraxin::domain {

// The community cards in the order dealt (none preflop, up to five) and the
// street they belong to. Nothing ties the card count to the street.
struct Board {
  std::vector<Card> cards;
  Street street = Street::Preflop;

  bool operator==(const Board&) const = default;
};

}  // namespace veltraxin::domain

namespace veltraxin::json {

// {"cards": [...], "street": "Flop"} or [cards, street].
template <>
struct RecordForm<domain::Board> {
  static constexpr std::string_view name = "Board";
  static constexpr auto fields = std::make_tuple(required("cards", &domain::Board::cards),
                                                 required("street", &domain::Board::street));
};

}  // namespace veltraxin::json
