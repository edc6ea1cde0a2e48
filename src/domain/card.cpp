/*
 * Converts cards to and from their two-letter text, builds rank spans and the full deck, and
 * renders diagnostic text and cache keys. The letter tables are indexed by rank minus two and by
 * suit code, so these tables tie the numeric codes to the text.
 */
#include "domain/card.h"

#include <algorithm>

namespace veltraxin::domain {
namespace {

constexpr std::string_view kRankLetters = "23456789TJQKA";
constexpr std::string_view kSuitLetters = "cdhs";

}  // namespace

char rank_letter(std::uint8_t rank) {
  // Rank 14 gives kRankLetters[12], 'A'. Anything outside 2..14 gives '?' instead of reading past
  // the table.
  return is_valid_rank(rank) ? kRankLetters[rank - 2] : '?';
}

char suit_letter(std::uint8_t suit) {
  return is_valid_suit(suit) ? kSuitLetters[suit] : '?';
}

std::optional<std::uint8_t> parse_rank_letter(char letter) {
  // Only the rank letter is upper-cased. Suits are looked up as given, so "AH" is refused.
  char upper = (letter >= 'a' && letter <= 'z') ? static_cast<char>(letter - 'a' + 'A') : letter;
  std::size_t at = kRankLetters.find(upper);
  if (at == std::string_view::npos) return std::nullopt;
  // The table position plus two is the rank: 'T' sits at 8, giving 10.
  return static_cast<std::uint8_t>(at + 2);
}

std::string format_card(Card card) {
  return {rank_letter(card.rank), suit_letter(card.suit)};
}

std::optional<Card> parse_card(std::string_view text) {
  // Both letters are ASCII, so two characters are two bytes; any text holding
  // a multi-byte character is refused here or by the letter tests.
  if (text.size() != 2) return std::nullopt;
  auto rank = parse_rank_letter(text[0]);
  std::size_t suit = kSuitLetters.find(text[1]);
  if (!rank || suit == std::string_view::npos) return std::nullopt;
  return Card{*rank, static_cast<std::uint8_t>(suit)};
}

std::vector<Card> parse_card_list(std::span<const std::string> texts) {
  std::vector<Card> cards;
  cards.reserve(texts.size());
  for (const std::string& text : texts) {
    if (auto card = parse_card(text)) cards.push_back(*card);
  }
  return cards;
}

std::vector<std::uint8_t> collect_rank_span(unsigned low, unsigned high) {
  std::vector<std::uint8_t> ranks;
  // Bounds are clamped to 2..14, so (0, 100) gives all thirteen ranks, and a low above high gives
  // none.
  for (unsigned rank = std::max<unsigned>(low, kMinRank);
       rank <= std::min<unsigned>(high, kMaxRank); ++rank) {
    ranks.push_back(static_cast<std::uint8_t>(rank));
  }
  return ranks;
}

std::vector<Card> build_full_deck() {
  std::vector<Card> deck;
  deck.reserve(kDeckSize);
  for (std::uint8_t suit = 0; suit < kSuitCount; ++suit) {
    for (std::uint8_t rank : collect_rank_span(kMinRank, kMaxRank))
      deck.push_back(Card{rank, suit});
  }
  return deck;
}

std::string describe_card(Card card) {
  static constexpr std::string_view kSuitNames[] = {"Clubs", "Diamonds", "Hearts", "Spades"};
  std::string suit =
      is_valid_suit(card.suit) ? std::string(kSuitNames[card.suit]) : std::to_string(card.suit);
  return "Card { rank: " + std::to_string(card.rank) + ", suit: " + suit + " }";
}

std::string board_cache_key(std::span<const Card> cards) {
  std::vector<int> indices;
  indices.reserve(cards.size());
  for (Card card : cards) indices.push_back(card_index(card));
  // Sorting makes the key independent of deal order: As, 2c, Kh have indices 51, 0, 46 and give
  // "0-46-51".
  std::sort(indices.begin(), indices.end());
  std::string key;
  for (std::size_t i = 0; i < indices.size(); ++i) {
    if (i > 0) key += '-';
    key += std::to_string(indices[i]);
  }
  return key;
}

}  // namespace veltraxin::domain
