#pragma once
// Cards and their text. A card index is (rank - 2) * 4 + suit, 0 (2c) to
// 51 (As): ranks first, suits second. Indices are the bit numbers of 64-bit
// dead-card masks and the sort key of combos and board keys.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "json/record.h"

namespace veltraxin::domain {

inline constexpr std::uint8_t kMinRank = 2;
inline constexpr std::uint8_t kMaxRank = 14;   // the ace
inline constexpr std::uint8_t kSuitCount = 4;  // clubs, diamonds, hearts, spades
inline constexpr int kDeckSize = 52;

struct Card {
  std::uint8_t rank = kMinRank;  // 2..14
  std::uint8_t suit = 0;         // 0 clubs, 1 diamonds, 2 hearts, 3 spades

  bool operator==(const Card&) const = default;
};

inline constexpr bool is_valid_rank(unsigned rank) {
  return rank >= kMinRank && rank <= kMaxRank;
}
inline constexpr bool is_valid_suit(unsigned suit) {
  return suit < kSuitCount;
}
inline constexpr bool is_valid_card(Card card) {
  return is_valid_rank(card.rank) && is_valid_suit(card.suit);
}

inline constexpr int card_index(Card card) {
  return card.rank * 4 + card.suit - 8;
}
inline constexpr Card card_from_index(int index) {
  return Card{static_cast<std::uint8_t>(index / 4 + 2), static_cast<std::uint8_t>(index % 4)};
}
inline constexpr std::uint64_t card_bit(Card card) {
  return std::uint64_t{1} << card_index(card);
}

// "2".."9", "T", "J", "Q", "K", "A" and "c", "d", "h", "s".
char rank_letter(std::uint8_t rank);
char suit_letter(std::uint8_t suit);
// A rank letter in either case ("t" and "T" are 10); none for anything else.
std::optional<std::uint8_t> parse_rank_letter(char letter);

// Two characters, rank letter then suit letter: "Ah", "Td", "2c".
std::string format_card(Card card);

// Exactly two characters: a rank letter in either case (digits 2-9, T/t, J/j,
// Q/q, K/k, A/a) and a lower-case suit letter. "10h", "AH" and "A" are no card.
std::optional<Card> parse_card(std::string_view text);

// The cards of the texts that parse, in order; the others are skipped.
std::vector<Card> parse_card_list(std::span<const std::string> texts);

// The valid ranks (2..14) from `low` to `high` inclusive, ascending.
std::vector<std::uint8_t> collect_rank_span(unsigned low, unsigned high);

// The 52 cards in deck order: suit by suit (clubs first), ranks ascending
// within a suit. Deck order is not card-index order.
std::vector<Card> build_full_deck();

// Card indices sorted ascending, in decimal, joined by "-" ("0-42-47");
// duplicates are kept. Keys the engine's per-board cache.
std::string board_cache_key(std::span<const Card> cards);

}  // namespace veltraxin::domain

// ---- JSON form: {"rank": 14, "suit": 3} or [14, 3].
// Cards from outside are checked as each value is read, so a card that does
// not exist never reaches the evaluator or a dead-card mask.

namespace veltraxin::domain {

// A u8, then 2..14: "invalid rank: {n}".
struct CardRankKind : json::IntegerKind<std::uint8_t, json::kind_names::U8> {
  template <bool S>
  static Status read(const json::BasicValue<S>& v, std::uint8_t& out) {
    VX_CHECK((json::IntegerKind<std::uint8_t, json::kind_names::U8>::read(v, out)));
    if (!is_valid_rank(out)) return Error{"invalid rank: " + std::to_string(out)};
    return {};
  }
  static Status read(json::TextReader& r, std::uint8_t& out) {
    return json::read_scalar_text<CardRankKind>(r, out);
  }
};

// A u8, then 0..3: "invalid suit: {n}".
struct CardSuitKind : json::IntegerKind<std::uint8_t, json::kind_names::U8> {
  template <bool S>
  static Status read(const json::BasicValue<S>& v, std::uint8_t& out) {
    VX_CHECK((json::IntegerKind<std::uint8_t, json::kind_names::U8>::read(v, out)));
    if (!is_valid_suit(out)) return Error{"invalid suit: " + std::to_string(out)};
    return {};
  }
  static Status read(json::TextReader& r, std::uint8_t& out) {
    return json::read_scalar_text<CardSuitKind>(r, out);
  }
};

// The diagnostic rendering of a card: Card { rank: 14, suit: Spades }.
std::string describe_card(Card card);

}  // namespace veltraxin::domain

namespace veltraxin::json {

template <>
struct RecordForm<domain::Card> {
  static constexpr std::string_view name = "Card";
  static constexpr auto fields =
      std::make_tuple(required<domain::CardRankKind>("rank", &domain::Card::rank),
                      required<domain::CardSuitKind>("suit", &domain::Card::suit));
};

}  // namespace veltraxin::json
