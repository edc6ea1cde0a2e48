#include "solver/evaluator.h"

#include <algorithm>
#include <array>
#include <bit>
#include <utility>

#include "core/result.h"

namespace veltraxin::solver {
namespace {

using domain::Card;

constexpr int kRankMaskCount = 1 << 13;  // bit (rank - 2) per rank present

constexpr std::uint64_t pack(HandCategory category, std::uint64_t nibbles_from_bit_32) {
  return (static_cast<std::uint64_t>(category) << kCategoryShift) | (nibbles_from_bit_32 << 32);
}

// ---- Reference: the five-card rules, subset by subset. ----

std::uint64_t straight_top_of_five(std::array<std::uint8_t, 5> ranks) {
  std::sort(ranks.begin(), ranks.end());
  bool distinct = std::adjacent_find(ranks.begin(), ranks.end()) == ranks.end();
  if (!distinct) return 0;
  if (ranks[4] - ranks[0] == 4) return ranks[4];
  if (ranks == std::array<std::uint8_t, 5>{2, 3, 4, 5, 14}) return 5;  // the wheel
  return 0;
}

}  // namespace

std::uint64_t score_card_set(std::span<const Card> five_cards) {
  if (five_cards.size() != 5) throw InvariantError("score_card_set needs exactly five cards");
  std::array<std::uint8_t, 5> ranks{};
  bool flush = true;
  for (std::size_t i = 0; i < 5; ++i) {
    ranks[i] = five_cards[i].rank;
    flush = flush && five_cards[i].suit == five_cards[0].suit;
  }
  std::uint64_t straight_top = straight_top_of_five(ranks);

  // Rank groups from the ace down, then stably by count: larger groups lead,
  // equal counts stay in descending rank order.
  std::array<std::pair<std::uint8_t, int>, 5> groups{};  // rank, count
  std::size_t group_count = 0;
  for (int rank = domain::kMaxRank; rank >= domain::kMinRank; --rank) {
    int count = static_cast<int>(std::count(ranks.begin(), ranks.end(), rank));
    if (count > 0) groups[group_count++] = {static_cast<std::uint8_t>(rank), count};
  }
  std::stable_sort(groups.begin(), groups.begin() + group_count,
                   [](const auto& a, const auto& b) { return a.second > b.second; });

  std::array<std::uint8_t, 5> descending = ranks;
  std::sort(descending.begin(), descending.end(), std::greater<>());
  auto nibbles = [](std::initializer_list<std::uint64_t> values) {
    std::uint64_t packed = 0;
    int shift = 16;
    for (std::uint64_t value : values) {
      packed |= value << shift;
      shift -= 4;
    }
    return packed;
  };
  auto all_five =
      nibbles({descending[0], descending[1], descending[2], descending[3], descending[4]});
  auto group_rank = [&](std::size_t i) -> std::uint64_t { return groups[i].first; };
  int lead = groups[0].second;
  int second = group_count > 1 ? groups[1].second : 0;

  if (flush && straight_top) return pack(HandCategory::StraightFlush, nibbles({straight_top}));
  if (lead == 4) return pack(HandCategory::FourOfAKind, nibbles({group_rank(0), group_rank(1)}));
  if (lead == 3 && second == 2) {
    return pack(HandCategory::FullHouse, nibbles({group_rank(0), group_rank(1)}));
  }
  if (flush) return pack(HandCategory::Flush, all_five);
  if (straight_top) return pack(HandCategory::Straight, nibbles({straight_top}));
  if (lead == 3) {
    return pack(HandCategory::ThreeOfAKind, nibbles({group_rank(0), group_rank(1), group_rank(2)}));
  }
  if (lead == 2 && second == 2) {
    return pack(HandCategory::TwoPair, nibbles({group_rank(0), group_rank(1), group_rank(2)}));
  }
  if (lead == 2) {
    return pack(HandCategory::OnePair,
                nibbles({group_rank(0), group_rank(1), group_rank(2), group_rank(3)}));
  }
  return pack(HandCategory::HighCard, all_five);
}

namespace {

std::uint64_t highest_rank(const domain::Combo& hole, std::span<const Card> board) {
  std::uint8_t best = std::max(hole.first.rank, hole.second.rank);
  for (Card card : board) best = std::max(best, card.rank);
  return best;
}

// Best five-card score over every five-card subset of `cards`.
std::uint64_t best_subset_score(std::span<const Card> cards) {
  const std::size_t n = cards.size();
  std::uint64_t best = 0;
  std::array<Card, 5> pick{};
  for (std::size_t a = 0; a < n; ++a)
    for (std::size_t b = a + 1; b < n; ++b)
      for (std::size_t c = b + 1; c < n; ++c)
        for (std::size_t d = c + 1; d < n; ++d)
          for (std::size_t e = d + 1; e < n; ++e) {
            pick = {cards[a], cards[b], cards[c], cards[d], cards[e]};
            best = std::max(best, score_card_set(pick));
          }
  return best;
}

// ---- Fast path: rank masks, tables computed at compile time. ----

// The five highest ranks of a rank mask, top-aligned: the highest at bits
// 16..19, then 12, 8, 4, 0; missing ranks are 0. Shifting right by 4 * (5 - k)
// keeps the k highest, so one table serves every kicker count.
constexpr std::array<std::uint32_t, kRankMaskCount> build_top_five_table() {
  std::array<std::uint32_t, kRankMaskCount> table{};
  for (int mask = 0; mask < kRankMaskCount; ++mask) {
    std::uint32_t packed = 0;
    int shift = 16;
    for (int bit = 12; bit >= 0 && shift >= 0; --bit) {
      if (mask & (1 << bit)) {
        packed |= static_cast<std::uint32_t>(bit + 2) << shift;
        shift -= 4;
      }
    }
    table[mask] = packed;
  }
  return table;
}

// Top card of the best straight in a rank mask, 5 for the wheel, 0 for none.
constexpr std::array<std::uint8_t, kRankMaskCount> build_straight_table() {
  std::array<std::uint8_t, kRankMaskCount> table{};
  constexpr int kWheel = 0b1'0000'0000'1111;  // A, 5, 4, 3, 2
  for (int mask = 0; mask < kRankMaskCount; ++mask) {
    for (int top = 12; top >= 4; --top) {
      int run = 0b11111 << (top - 4);
      if ((mask & run) == run) {
        table[mask] = static_cast<std::uint8_t>(top + 2);
        break;
      }
    }
    if (table[mask] == 0 && (mask & kWheel) == kWheel) table[mask] = 5;
  }
  return table;
}

constexpr std::array<std::uint32_t, kRankMaskCount> kTopFive = build_top_five_table();
constexpr std::array<std::uint8_t, kRankMaskCount> kStraightTop = build_straight_table();

inline std::uint64_t highest_rank_of(std::uint32_t rank_mask) {
  return static_cast<std::uint64_t>(std::bit_width(rank_mask)) + 1;  // bit b is rank b + 2
}

inline std::uint64_t top_ranks(std::uint32_t rank_mask, int count) {
  return kTopFive[rank_mask] >> (4 * (5 - count));
}

// Scores distinct cards given as four per-suit rank masks.
inline std::uint64_t score_suit_masks(std::uint32_t clubs, std::uint32_t diamonds,
                                      std::uint32_t hearts, std::uint32_t spades) {
  const std::uint32_t suits[4] = {clubs, diamonds, hearts, spades};
  // With at most seven cards only one suit can hold five or more.
  std::uint32_t flush_ranks = 0;
  for (std::uint32_t suited : suits) {
    if (std::popcount(suited) >= 5) flush_ranks = suited;
  }
  if (flush_ranks) {
    if (std::uint64_t top = kStraightTop[flush_ranks]) {
      return pack(HandCategory::StraightFlush, top << 16);
    }
  }
  const std::uint32_t any = clubs | diamonds | hearts | spades;
  const std::uint32_t two_plus = (clubs & diamonds) | (clubs & hearts) | (clubs & spades) |
                                 (diamonds & hearts) | (diamonds & spades) | (hearts & spades);
  const std::uint32_t three_plus = (clubs & diamonds & hearts) | (clubs & diamonds & spades) |
                                   (clubs & hearts & spades) | (diamonds & hearts & spades);
  const std::uint32_t four = clubs & diamonds & hearts & spades;

  if (four) {
    std::uint64_t quad = highest_rank_of(four);
    std::uint32_t others = any & ~(1u << (quad - 2));
    return pack(HandCategory::FourOfAKind, (quad << 16) | (top_ranks(others, 1) << 12));
  }
  if (three_plus) {
    std::uint64_t trips = highest_rank_of(three_plus);
    std::uint32_t pair_candidates = two_plus & ~(1u << (trips - 2));
    if (pair_candidates) {
      return pack(HandCategory::FullHouse,
                  (trips << 16) | (highest_rank_of(pair_candidates) << 12));
    }
  }
  if (flush_ranks) return pack(HandCategory::Flush, kTopFive[flush_ranks]);
  if (std::uint64_t top = kStraightTop[any]) return pack(HandCategory::Straight, top << 16);
  if (three_plus) {
    std::uint64_t trips = highest_rank_of(three_plus);
    std::uint32_t others = any & ~(1u << (trips - 2));
    return pack(HandCategory::ThreeOfAKind, (trips << 16) | (top_ranks(others, 2) << 8));
  }
  if (two_plus) {
    std::uint64_t high_pair = highest_rank_of(two_plus);
    std::uint32_t lower_pairs = two_plus & ~(1u << (high_pair - 2));
    if (lower_pairs) {
      std::uint64_t low_pair = highest_rank_of(lower_pairs);
      // The kicker may come from a third pair: the best remaining single card.
      std::uint32_t others = any & ~(1u << (high_pair - 2)) & ~(1u << (low_pair - 2));
      return pack(HandCategory::TwoPair,
                  (high_pair << 16) | (low_pair << 12) | (top_ranks(others, 1) << 8));
    }
    std::uint32_t others = any & ~(1u << (high_pair - 2));
    return pack(HandCategory::OnePair, (high_pair << 16) | (top_ranks(others, 3) << 4));
  }
  return pack(HandCategory::HighCard, kTopFive[any]);
}

inline void add_card(std::uint32_t (&suits)[4], Card card) {
  suits[card.suit] |= 1u << (card.rank - 2);
}

}  // namespace

std::uint64_t evaluate_card_mask(std::uint64_t cards) {
  std::uint32_t suits[4] = {0, 0, 0, 0};
  while (cards) {
    int index = std::countr_zero(cards);
    suits[index & 3] |= 1u << (index >> 2);
    cards &= cards - 1;
  }
  return score_suit_masks(suits[0], suits[1], suits[2], suits[3]);
}

std::uint64_t evaluate_hand_rank_reference(const domain::Combo& hole, std::span<const Card> board) {
  if (board.size() < 3) return highest_rank(hole, board);
  std::vector<Card> cards{hole.first, hole.second};
  cards.insert(cards.end(), board.begin(), board.end());
  return best_subset_score(cards);
}

std::uint64_t evaluate_hand_rank(const domain::Combo& hole, std::span<const Card> board) {
  bool valid = domain::is_valid_card(hole.first) && domain::is_valid_card(hole.second);
  for (Card card : board) valid = valid && domain::is_valid_card(card);
  if (!valid) throw InvariantError("the hand evaluator was given a card that does not exist");

  if (board.size() < 3) return highest_rank(hole, board);
  if (board.size() > 5) return evaluate_hand_rank_reference(hole, board);

  std::uint32_t suits[4] = {0, 0, 0, 0};
  std::uint64_t seen = domain::card_bit(hole.first) | domain::card_bit(hole.second);
  add_card(suits, hole.first);
  add_card(suits, hole.second);
  for (Card card : board) {
    seen |= domain::card_bit(card);
    add_card(suits, card);
  }
  // A repeated card counts twice in the five-card rules (a pair of itself,
  // two cards towards a flush), which rank masks cannot express.
  if (static_cast<std::size_t>(std::popcount(seen)) != board.size() + 2) {
    return evaluate_hand_rank_reference(hole, board);
  }
  return score_suit_masks(suits[0], suits[1], suits[2], suits[3]);
}

}  // namespace veltraxin::solver
