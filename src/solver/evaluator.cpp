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

[[noreturn]] void refuse_nonexistent_card() {
  throw InvariantError("the hand evaluator was given a card that does not exist");
}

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
    // A rank beyond 15 would spill out of its nibble into the category bits.
    if (!domain::is_valid_card(five_cards[i])) refuse_nonexistent_card();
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

inline std::uint64_t top_ranks(std::uint32_t rank_mask, int count) {
  return kTopFive[rank_mask] >> (4 * (5 - count));
}

// Bits set in a 13-bit rank mask. Written out because the build targets
// plain x86-64, where std::popcount becomes a library call.
inline std::uint32_t count_ranks(std::uint32_t mask) {
  mask = mask - ((mask >> 1) & 0x5555u);
  mask = (mask & 0x3333u) + ((mask >> 2) & 0x3333u);
  mask = (mask + (mask >> 4)) & 0x0F0Fu;
  return (mask + (mask >> 8)) & 0x1Fu;
}

// The rank mask of one suit from a card mask (bit 4 * (rank - 2) + suit):
// every fourth bit, squeezed together in a few shift-and-mask steps.
inline std::uint32_t suit_ranks(std::uint64_t cards, int suit) {
  std::uint64_t x = (cards >> suit) & 0x0001'1111'1111'1111ull;
  x = (x | (x >> 3)) & 0x0303'0303'0303'0303ull;
  x = (x | (x >> 6)) & 0x000F'000F'000F'000Full;
  x = (x | (x >> 12)) & 0x0000'00FF'0000'00FFull;
  x = (x | (x >> 24)) & 0x1FFFull;
  return static_cast<std::uint32_t>(x);
}

inline std::uint64_t rank_of_bit(std::uint32_t bit) {
  return static_cast<std::uint64_t>(std::bit_width(bit)) + 1;  // bit b is rank b + 2
}

// Scores distinct cards given as four per-suit rank masks.
//
// Every category's candidate is built from real cards (0 when the category is
// absent), and the categories are ordered in the value's top bits, so the
// best hand is simply the largest candidate. Computing all of them without
// branching on the category avoids the mispredictions that dominate a
// category-by-category cascade on random hands.
inline std::uint64_t score_suit_masks(std::uint32_t clubs, std::uint32_t diamonds,
                                      std::uint32_t hearts, std::uint32_t spades) {
  auto flush_of = [](std::uint32_t suited) { return count_ranks(suited) >= 5 ? suited : 0u; };
  // With at most seven cards only one suit can hold five or more.
  const std::uint32_t flush_ranks =
      flush_of(clubs) | flush_of(diamonds) | flush_of(hearts) | flush_of(spades);
  const std::uint32_t any = clubs | diamonds | hearts | spades;
  const std::uint32_t two_plus = (clubs & diamonds) | (clubs & hearts) | (clubs & spades) |
                                 (diamonds & hearts) | (diamonds & spades) | (hearts & spades);
  const std::uint32_t three_plus = (clubs & diamonds & hearts) | (clubs & diamonds & spades) |
                                   (clubs & hearts & spades) | (diamonds & hearts & spades);
  const std::uint32_t four = clubs & diamonds & hearts & spades;

  // Single-bit masks of the ranks that lead each category (0 when absent).
  const std::uint32_t quad_bit = std::bit_floor(four);
  const std::uint32_t trips_bit = std::bit_floor(three_plus);
  const std::uint32_t boat_pair_bit = std::bit_floor(two_plus & ~trips_bit);
  const std::uint32_t high_pair_bit = std::bit_floor(two_plus);
  const std::uint32_t low_pair_bit = std::bit_floor(two_plus & ~high_pair_bit);

  const std::uint64_t straight_flush_top = kStraightTop[flush_ranks];
  const std::uint64_t straight_top = kStraightTop[any];

  std::uint64_t best = pack(HandCategory::HighCard, kTopFive[any]);
  auto consider = [&best](bool present, std::uint64_t value) {
    best = std::max(best, present ? value : 0);
  };
  consider(high_pair_bit != 0,
           pack(HandCategory::OnePair,
                (rank_of_bit(high_pair_bit) << 16) | (top_ranks(any & ~high_pair_bit, 3) << 4)));
  // The two-pair kicker may come from a third pair: the best remaining card.
  consider(low_pair_bit != 0,
           pack(HandCategory::TwoPair,
                (rank_of_bit(high_pair_bit) << 16) | (rank_of_bit(low_pair_bit) << 12) |
                    (top_ranks(any & ~high_pair_bit & ~low_pair_bit, 1) << 8)));
  consider(trips_bit != 0,
           pack(HandCategory::ThreeOfAKind,
                (rank_of_bit(trips_bit) << 16) | (top_ranks(any & ~trips_bit, 2) << 8)));
  consider(straight_top != 0, pack(HandCategory::Straight, straight_top << 16));
  consider(flush_ranks != 0, pack(HandCategory::Flush, kTopFive[flush_ranks]));
  consider(trips_bit != 0 && boat_pair_bit != 0,
           pack(HandCategory::FullHouse,
                (rank_of_bit(trips_bit) << 16) | (rank_of_bit(boat_pair_bit) << 12)));
  consider(quad_bit != 0,
           pack(HandCategory::FourOfAKind,
                (rank_of_bit(quad_bit) << 16) | (top_ranks(any & ~quad_bit, 1) << 12)));
  consider(straight_flush_top != 0, pack(HandCategory::StraightFlush, straight_flush_top << 16));
  return best;
}

}  // namespace

std::uint64_t evaluate_card_mask(std::uint64_t cards) {
  return score_suit_masks(suit_ranks(cards, 0), suit_ranks(cards, 1), suit_ranks(cards, 2),
                          suit_ranks(cards, 3));
}

std::uint64_t evaluate_hand_rank_reference(const domain::Combo& hole, std::span<const Card> board) {
  if (board.size() < 3) return highest_rank(hole, board);
  std::vector<Card> cards{hole.first, hole.second};
  cards.insert(cards.end(), board.begin(), board.end());
  return best_subset_score(cards);
}

std::uint64_t evaluate_hand_rank(const domain::Combo& hole, std::span<const Card> board) {
  if (board.size() < 3 || board.size() > 5) {
    bool valid = domain::is_valid_card(hole.first) && domain::is_valid_card(hole.second);
    for (Card card : board) valid = valid && domain::is_valid_card(card);
    if (!valid) refuse_nonexistent_card();
    if (board.size() < 3) return highest_rank(hole, board);
    return evaluate_hand_rank_reference(hole, board);
  }

  // One pass, no data-dependent branches: the masks keep every shift defined
  // even for a card that does not exist, which is refused after the pass.
  std::uint32_t suits[4] = {0, 0, 0, 0};
  std::uint64_t seen = 0;
  std::uint64_t repeated = 0;
  bool invalid = false;
  auto add = [&](Card card) {
    invalid |= !domain::is_valid_card(card);
    const std::uint64_t bit = std::uint64_t{1} << (domain::card_index(card) & 63);
    repeated |= seen & bit;
    seen |= bit;
    suits[card.suit & 3] |= 1u << ((card.rank - 2) & 31);
  };
  add(hole.first);
  add(hole.second);
  for (Card card : board) add(card);
  if (invalid) refuse_nonexistent_card();
  // A repeated card counts twice in the five-card rules (a pair of itself,
  // two cards towards a flush), which rank masks cannot express.
  if (repeated) return evaluate_hand_rank_reference(hole, board);
  return score_suit_masks(suits[0], suits[1], suits[2], suits[3]);
}

}  // namespace veltraxin::solver
