/*
 * Turns two card texts, or two Cards, into a preflop class label: a pair gives its rank letter
 * twice; otherwise the higher rank's letter comes first, then the lower one's, then 's' when the
 * suits match or 'o' when they differ.
 */
#include "domain/hand_class.h"

#include <algorithm>

namespace veltraxin::domain {

std::optional<ClassCardText> parse_class_card_text(std::string_view text) {
  if (text.size() != 2) return std::nullopt;
  auto rank = parse_rank_letter(text[0]);
  char suit = text[1];
  // Folds an upper-case suit letter to lower case, so the check below accepts "AH" as well as
  // "Ah".
  if (suit >= 'A' && suit <= 'Z') suit = static_cast<char>(suit - 'A' + 'a');
  if (!rank || std::string_view("cdhs").find(suit) == std::string_view::npos) return std::nullopt;
  return ClassCardText{*rank, suit};
}

std::optional<std::string> combo_class_label(std::span<const std::string> card_texts) {
  if (card_texts.size() != 2) return std::nullopt;
  auto a = parse_class_card_text(card_texts[0]);
  auto b = parse_class_card_text(card_texts[1]);
  if (!a || !b) return std::nullopt;
  return class_label_of(a->rank, a->suit, b->rank, b->suit);
}

std::string class_label_of(std::uint8_t rank1, char suit1, std::uint8_t rank2, char suit2) {
  if (rank1 == rank2) return {rank_letter(rank1), rank_letter(rank1)};
  // For example, "Kd" and "As" give "AKo".
  return {rank_letter(std::max(rank1, rank2)), rank_letter(std::min(rank1, rank2)),
          suit1 == suit2 ? 's' : 'o'};
}

std::string class_label_of(Card a, Card b) {
  return class_label_of(a.rank, suit_letter(a.suit), b.rank, suit_letter(b.suit));
}

}  // namespace veltraxin::domain
