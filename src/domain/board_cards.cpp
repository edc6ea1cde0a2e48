/*
 * Reads hand-history board texts into cards in order, stopping at the first text parse_card
 * rejects and naming it in the error.
 */
#include "domain/board_cards.h"

namespace veltraxin::domain {

Result<std::vector<Card>> parse_tournament_board_cards(std::span<const std::string> texts) {
  std::vector<Card> cards;
  cards.reserve(texts.size());
  for (const std::string& text : texts) {
    auto card = parse_card(text);
    if (!card) return make_error("Invalid board card '" + text + "'");
    cards.push_back(*card);
  }
  return cards;
}

}  // namespace veltraxin::domain
