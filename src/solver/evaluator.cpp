/*
 * Scores poker hands as 64-bit integers that compare by strength: the category sits in the high
 * bits and the deciding ranks in 4-bit fields from bit 32 up. score_card_set applies the five-card
 * rules directly, best_subset_score takes its maximum over every five-card subset, and the
 * reference evaluator combines the two. evaluate_card_mask instead reads the precomputed strength
 * table and shifts it into the top half, while the checked path tries evaluate_distinct for three
 * to five board cards before falling back to the subset search, throwing InvariantError on a card
 * that does not exist.
 */
#include "solver/evaluator.h"

#include <algorithm>
#include <array>
#include <utility>

#include "core/result.h"
#include "domain/hand_strength_table.h"

namespace veltraxin::solver {
namespace {

using domain::Card;

// The category goes at kCategoryShift; the rank fields, packed into bits 0 to 19 by
// score_card_set's nibbles, move up by 32.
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
  // Distinct sorted ranks spanning exactly four form a straight topped by the highest: {10, 11,
  // 12, 13, 14} returns 14. The ace-low wheel returns 5, so it ranks below a six-high straight; 0
  // means no straight.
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
  // Example: K K K 7 7 gives groups (K, 3), (7, 2); Q Q 9 9 4 gives (Q, 2), (9, 2), (4, 1), and
  // the stable sort keeps the higher pair first.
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
    // The first value takes bits 16 to 19 and each later one the next nibble down, so up to five
    // ranks compare highest first.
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

  // Checks run from the strongest category down, so a hand matching several (a straight flush is
  // also a flush and a straight) takes the highest.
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
  // Below three board cards no five-card hand exists: the result is only the top rank, with no
  // category bits.
  std::uint8_t best = std::max(hole.first.rank, hole.second.rank);
  for (Card card : board) best = std::max(best, card.rank);
  return best;
}

// Best five-card score over every five-card subset of `cards`.
std::uint64_t best_subset_score(std::span<const Card> cards) {
  const std::size_t n = cards.size();
  std::uint64_t best = 0;
  std::array<Card, 5> pick{};
  // The five nested loops visit each subset once: 21 subsets for seven cards, 6 for six.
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
inline std::uint64_t widen(std::uint32_t strength) {
  return static_cast<std::uint64_t>(strength) << 32;
}

}  // namespace

std::uint64_t evaluate_card_mask(std::uint64_t cards) {
  return widen(domain::HandStrengthTable::get().strength_of_mask(cards));
}

std::uint64_t evaluate_hand_rank_reference(const domain::Combo& hole, std::span<const Card> board) {
  if (board.size() < 3) return highest_rank(hole, board);
  // Hole cards first, then the board; the order does not change the maximum.
  std::vector<Card> cards{hole.first, hole.second};
  cards.insert(cards.end(), board.begin(), board.end());
  return best_subset_score(cards);
}

namespace detail {

std::uint64_t evaluate_hand_rank_checked(const domain::Combo& hole, std::span<const Card> board) {
  // The river arrives here only when its inline attempt failed; trying it
  // again keeps this function whole on its own at the cost of a bad hand.
  std::uint64_t value = 0;
  // evaluate_distinct signals success through its return and writes the score into value; any
  // other outcome falls through to the checks below.
  if (board.size() == 3 && evaluate_distinct<3>(hole, board.data(), value)) return value;
  if (board.size() == 4 && evaluate_distinct<4>(hole, board.data(), value)) return value;
  if (board.size() == 5 && evaluate_distinct<5>(hole, board.data(), value)) return value;

  bool valid = domain::is_valid_card(hole.first) && domain::is_valid_card(hole.second);
  for (Card card : board) valid = valid && domain::is_valid_card(card);
  // Validity is checked before the short-board branch, so a bad card throws for every board size.
  if (!valid) refuse_nonexistent_card();
  if (board.size() < 3) return highest_rank(hole, board);
  // Repeated cards, or more than five board cards.
  return evaluate_hand_rank_reference(hole, board);
}

}  // namespace detail

}  // namespace veltraxin::solver
