#pragma once
// The 169 preflop hand classes: pairs "AA", suited "AKs", offsuit "AKo", the
// higher rank always first.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "domain/card.h"

namespace veltraxin::domain {

struct ClassCardText {
  std::uint8_t rank;
  char suit;  // lower case: 'c', 'd', 'h' or 's'
};

// Exactly two bytes: a rank letter in either case and a suit letter in either
// case. More lenient than parse_card, as shown hole cards from hand histories
// reach class labels through it.
std::optional<ClassCardText> parse_class_card_text(std::string_view text);

// Class label of exactly two card texts (read by parse_class_card_text).
std::optional<std::string> combo_class_label(std::span<const std::string> card_texts);

// Class label of two cards given as ranks and suit characters.
std::string class_label_of(std::uint8_t rank1, char suit1, std::uint8_t rank2, char suit2);

// Class label of two cards: the same rule as combo_class_label.
std::string class_label_of(Card a, Card b);

}  // namespace veltraxin::domain
