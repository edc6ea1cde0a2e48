#include "solver/evaluator.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <utility>

#include "core/result.h"
#include "domain/hand_strength_table.h"

namespace veltraxin::solver {
namespace {

using domain::Card;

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

// The table's 32-bit strength is this value's top half.
static_assert(kCategoryShift == domain::kStrengthCategoryShift + 32);
inline std::uint64_t widen(std::uint32_t strength) {
  return static_cast<std::uint64_t>(strength) << 32;
}

// Cards packed as they lie in memory, two bytes each (rank, then suit), in
// the 16-bit lanes of a word; `lanes` has a 1 at the bottom of each lane in
// use. Nonzero when a card in use has a rank outside 2..14 or a suit above 3:
// each lane's sum keeps below its top bit unless that bound is crossed, and
// no lane carries into the next.
constexpr std::uint64_t nonexistent_cards(std::uint64_t packed, std::uint64_t lanes) {
  const std::uint64_t ranks = packed & (lanes * 0xFF);
  const std::uint64_t suits = (packed >> 8) & (lanes * 0xFF);
  const std::uint64_t top = lanes * 0x8000;
  const std::uint64_t rank_above_14 = (ranks + lanes * (0x8000 - 15)) & top;
  const std::uint64_t rank_below_2 = ~(ranks + lanes * (0x8000 - 2)) & top;
  const std::uint64_t suit_above_3 = (suits + lanes * (0x8000 - 4)) & top;
  return rank_above_14 | rank_below_2 | suit_above_3;
}

static_assert(sizeof(Card) == 2 && sizeof(domain::Combo) == 4);
static_assert(std::endian::native == std::endian::little);
static_assert(nonexistent_cards(0x030E'0002, 0x0001'0001) == 0);       // 2c, As
static_assert(nonexistent_cards(0x030F'0002, 0x0001'0001) != 0);       // rank 15
static_assert(nonexistent_cards(0x0001'030E, 0x0001'0001) != 0);       // rank 1
static_assert(nonexistent_cards(0x040E'0002, 0x0001'0001) != 0);       // suit 4
static_assert(nonexistent_cards(0xFFFF'030E'0002, 0x0001'0001) == 0);  // unused lane

// Cards 0..count-1 of `cards`, packed into lanes (count <= 4).
std::uint64_t pack_cards(const Card* cards, std::size_t count) {
  std::uint64_t packed = 0;
  std::memcpy(&packed, cards, count * sizeof(Card));
  return packed;
}

// The table's value for the hole cards and `BoardSize` board cards, in one
// pass without data-dependent branches: the masks keep every index inside
// the key table even for a card that does not exist, which is refused after
// the pass. The pass also tells repeated cards: OR and sum of the card bits
// agree only when no bit came twice.
template <std::size_t BoardSize>
std::uint64_t evaluate_distinct(const domain::Combo& hole, std::span<const Card> board) {
  const domain::HandStrengthTable& table = domain::HandStrengthTable::get();
  // The hole cards and any fifth board card share one word, the first four
  // board cards fill the other.
  constexpr std::size_t kFirstBoardCards = BoardSize < 4 ? BoardSize : 4;
  std::uint64_t hole_word = 0;
  std::memcpy(&hole_word, &hole, sizeof(hole));
  std::uint64_t hole_lanes = 0x0001'0001;
  if constexpr (BoardSize == 5) {
    hole_word |= pack_cards(&board[4], 1) << 32;
    hole_lanes |= std::uint64_t{1} << 32;
  }
  const std::uint64_t invalid =
      nonexistent_cards(hole_word, hole_lanes) |
      nonexistent_cards(pack_cards(board.data(), kFirstBoardCards),
                        0x0001'0001'0001'0001ull >> (16 * (4 - kFirstBoardCards)));

  std::uint64_t key = 0;
  std::uint64_t seen = 0;
  std::uint64_t bit_sum = 0;
  auto add = [&](Card card) {
    const int index = domain::card_index(card) & 63;
    const std::uint64_t bit = std::uint64_t{1} << index;
    seen |= bit;
    bit_sum += bit;
    key += table.card_key(index);
  };
  add(hole.first);
  add(hole.second);
  for (std::size_t i = 0; i < BoardSize; ++i) add(board[i]);
  if (invalid != 0) refuse_nonexistent_card();
  // A repeated card counts twice in the five-card rules (a pair of itself,
  // two cards towards a flush), which a set of distinct cards cannot express.
  if (bit_sum != seen) return evaluate_hand_rank_reference(hole, board);
  return widen(table.strength(key, seen));
}

}  // namespace

std::uint64_t evaluate_card_mask(std::uint64_t cards) {
  return widen(domain::HandStrengthTable::get().strength_of_mask(cards));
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

  switch (board.size()) {
    case 3:
      return evaluate_distinct<3>(hole, board);
    case 4:
      return evaluate_distinct<4>(hole, board);
    default:
      return evaluate_distinct<5>(hole, board);
  }
}

}  // namespace veltraxin::solver
