#pragma once
// Two-card combos and their four-character keys ("KhAs": lower card index
// first), which key ranges, the engine's combo tables and the strategy output.
#include <optional>
#include <string>
#include <string_view>

#include "domain/card.h"

namespace veltraxin::domain {

inline constexpr int kComboCount = 1326;

// Held in card-index order, the lower-index card first.
struct Combo {
  Card first;
  Card second;

  bool operator==(const Combo&) const = default;
};

// Puts the two cards in card-index order.
Combo make_combo(Card a, Card b);

// The combo key: first card's text, then second card's text, in the order
// the combo holds them.
std::string format_card_pair_label(const Combo& combo);

// Exactly four bytes, each half read by parse_card; the cards are put in
// card-index order, so "AsKh" and "KhAs" give the same combo. The two cards
// are not required to differ: "AhAh" parses, but it is no real combo and
// nothing that builds a range may store it.
std::optional<Combo> parse_combo_key(std::string_view text);

}  // namespace veltraxin::domain
