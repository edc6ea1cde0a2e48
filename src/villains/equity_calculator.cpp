/*
 * Estimates hand equity by Monte Carlo sampling against weighted preflop ranges, heads-up or
 * against several villains. Each range is expanded into concrete two-card combos, stored as bit
 * masks over 52 card indices together with running weight sums and a pick guide, so a uniform
 * fraction maps quickly to a weighted combo. Each sample picks the villain hands, completes the
 * board from unseen cards and compares table strengths. A sample whose deal cannot be finished
 * within its draw limits is skipped rather than retried, and rates are taken over the completed
 * samples only.
 */
#include "villains/equity_calculator.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <bit>
#include <optional>

#include "domain/card.h"
#include "domain/hand_strength_table.h"
#include "domain/mersenne_twister.h"

namespace veltraxin::villains {

namespace {

constexpr int kBoardCards = 5;
// Board completion gives up after this many draws in all, so a deck with too
// few live cards ends a sample instead of looping.
constexpr int kHeadsUpBoardDraws = 200;
constexpr int kMultiwayBoardDraws = 400;
// Re-picks of one villain's combo against cards already dealt in the sample.
constexpr int kMultiwayComboPicks = 200;

// Rank of an upper-case rank letter (2-9, T, J, Q, K, A); labels are written
// upper case only, so "ak" is no class.
std::optional<int> label_rank(char letter) {
  if (letter >= '2' && letter <= '9') return letter - '0';
  switch (letter) {
    case 'T':
      return 10;
    case 'J':
      return 11;
    case 'Q':
      return 12;
    case 'K':
      return 13;
    case 'A':
      return 14;
    default:
      return std::nullopt;
  }
}

// Card indices run 0..51, four per rank from the deuce up; e.g. rank 14 with suit 3 gives 51.
int index_of(int rank, int suit) {
  return (rank - 2) * 4 + suit;
}

// The seeded generator's own sequence, through an inlined copy of it.
using Generator = domain::MersenneTwister64;

// A uniform fraction in [0, 1) from the top 53 bits of one output.
double uniform_fraction(Generator& rng) {
  // Shifting out the low 11 of 64 bits leaves 53, the width of a double's mantissa, so the product
  // is exact and always below 1.
  return static_cast<double>(rng() >> 11) * 0x1.0p-53;
}

int draw_card(Generator& rng, std::uint64_t bound) {
  return static_cast<int>(domain::draw_below(rng, bound));
}

std::uint64_t bit(int index) {
  return std::uint64_t{1} << index;
}

// The key of a two-card mask: its lowest and highest card.
std::uint64_t hole_key(const domain::HandStrengthTable& table, std::uint64_t two_cards) {
  // The two set bits are found from either end, so the mask must hold exactly two cards.
  return table.card_key(std::countr_zero(two_cards)) +
         table.card_key(63 - std::countl_zero(two_cards));
}

// Appends the live combos of one class label; a label that is no class adds nothing.
void append_class_combos(std::string_view label, double weight, std::uint64_t dead,
                         ComboList& list) {
  // Each combo carries the full class weight, so a pair of weight 1 adds 6 combos (weight 6 in
  // all), a suited class 4 and an offsuit class 12. Combos touching dead cards are dropped, which
  // lowers that class's share.
  auto add = [&](int a, int b) {
    const std::uint64_t mask = bit(a) | bit(b);
    if ((mask & dead) != 0) return;
    list.combos.push_back({mask, weight});
  };
  if (label.size() == 2) {
    auto rank = label_rank(label[0]);
    if (!rank || label[1] != label[0]) return;
    for (int s1 = 0; s1 < 4; ++s1) {
      for (int s2 = s1 + 1; s2 < 4; ++s2) add(index_of(*rank, s1), index_of(*rank, s2));
    }
    return;
  }
  if (label.size() != 3) return;
  auto high = label_rank(label[0]);
  auto low = label_rank(label[1]);
  // The first rank must be strictly higher, so "KAs" and "AAo" add nothing, and neither does a
  // third letter other than 's' or 'o'.
  if (!high || !low || *high <= *low) return;
  if (label[2] == 's') {
    for (int s = 0; s < 4; ++s) add(index_of(*high, s), index_of(*low, s));
  } else if (label[2] == 'o') {
    for (int i = 0; i < 4; ++i) {
      for (int j = 0; j < 4; ++j) {
        if (j != i) add(index_of(*high, i), index_of(*low, j));
      }
    }
  }
}

struct Deal {
  std::uint64_t hero = 0;
  std::uint64_t board = 0;
  int board_count = 0;
};

// The checks both samplers share, in the order their messages are given;
// `range_count` is only looked at by the multiway sampler.
Result<Deal> validate_cards(std::span<const std::string> hero_cards,
                            std::span<const std::string> board, bool multiway,
                            std::size_t range_count) {
  if (hero_cards.size() != 2) {
    return make_error(fmt::format("expected 2 hero cards, got {}", hero_cards.size()));
  }
  if (board.size() > kBoardCards) {
    return make_error(fmt::format("board must be 0..=5 cards, got {}", board.size()));
  }
  if (multiway && range_count == 0) {
    return make_error("multiway equity needs at least one villain range");
  }
  Deal deal;
  std::array<int, 2> hero{};
  for (std::size_t i = 0; i < 2; ++i) {
    auto card = domain::parse_card(hero_cards[i]);
    if (!card) return make_error(fmt::format("invalid hero card: {}", hero_cards[i]));
    hero[i] = domain::card_index(*card);
  }
  if (hero[0] == hero[1]) return make_error("hero cards are duplicates");
  deal.hero = bit(hero[0]) | bit(hero[1]);
  for (const std::string& text : board) {
    auto card = domain::parse_card(text);
    if (!card) return make_error(fmt::format("invalid board card: {}", text));
    const std::uint64_t b = domain::card_bit(*card);
    if ((deal.board & b) != 0) return make_error(fmt::format("duplicate board card: {}", text));
    if ((deal.hero & b) != 0) {
      return make_error(fmt::format("board card {} duplicates a hero card", text));
    }
    deal.board |= b;
  }
  deal.board_count = static_cast<int>(board.size());
  return deal;
}

// Deals cards onto the board until it holds five or `max_draws` draws are
// spent; `draw` answers a candidate card index. Answers the completed board,
// or none when the draws ran out.
template <class Draw>
std::optional<std::uint64_t> complete_board(const Deal& deal, std::uint64_t blocked, int max_draws,
                                            Draw&& draw) {
  std::uint64_t board = deal.board;
  int count = deal.board_count;
  // Every draw counts toward the limit, including one rejected for hitting a blocked card or a
  // card already on the board, and this bounds the loop.
  for (int draws = 0; count < kBoardCards && draws < max_draws; ++draws) {
    const std::uint64_t b = bit(draw());
    if (((blocked | board) & b) != 0) continue;
    board |= b;
    ++count;
  }
  if (count < kBoardCards) return std::nullopt;
  return board;
}

}  // namespace

ComboList build_combo_list(const ClassWeights& weights, std::uint64_t dead) {
  ComboList list;
  for (const auto& [label, weight] : weights) {
    // A weight of zero or less adds no combos, so that class never enters the prefix sums.
    if (weight > 0.0) append_class_combos(label, weight, dead, list);
  }
  // prefix[i] is the summed weight of combos 0..i, so it never falls; e.g. weights 1, 1, 2 give
  // prefix 1, 2, 4 and total 4.
  list.prefix.reserve(list.combos.size());
  double sum = 0.0;
  for (const RangeCombo& combo : list.combos) {
    sum += combo.weight;
    list.prefix.push_back(sum);
  }
  list.total = sum;
  list.guide = build_pick_guide(list.prefix, list.total);
  return list;
}

// Walks the running sum to the first combo whose cumulative weight reaches u × total, and falls
// back to the last index when rounding leaves the sum short. It expects a non-empty list.
std::size_t pick_combo_linear(std::span<const RangeCombo> combos, double total, double u) {
  const double target = u * total;
  double sum = 0.0;
  for (std::size_t i = 0; i < combos.size(); ++i) {
    sum += combos[i].weight;
    if (sum >= target) return i;
  }
  return combos.size() - 1;
}

// There is one slice per combo, and guide[b] is the first combo whose cumulative weight reaches
// the start of slice b - 1, so a search starting there cannot begin past its answer. Example: four
// combos of weight 1 (prefix 1, 2, 3, 4) give guide 0, 0, 0, 1.
std::vector<std::uint32_t> build_pick_guide(std::span<const double> prefix, double total) {
  const std::size_t slices = prefix.size();
  std::vector<std::uint32_t> guide(slices, 0);
  for (std::size_t b = 1; b < slices; ++b) {
    // The edge of the slice before: a whole slice of margin, so neither the
    // rounding of u x slices nor of u x total can put a pick before it.
    const double edge = total * static_cast<double>(b - 1) / static_cast<double>(slices);
    const auto it = std::lower_bound(prefix.begin(), prefix.end(), edge);
    guide[b] = static_cast<std::uint32_t>(std::min<std::size_t>(it - prefix.begin(), slices - 1));
  }
  return guide;
}

std::size_t pick_combo_guided(std::span<const double> prefix, std::span<const std::uint32_t> guide,
                              double total, double u) {
  const double target = u * total;
  const std::size_t slices = guide.size();
  // With that guide, u = 0.8 gives target 3.2 and slice 3. The search starts at combo 1 and walks
  // to combo 3, the first whose prefix reaches 3.2, which is the same pick the linear walk makes.
  const std::size_t slice =
      std::min(slices - 1, static_cast<std::size_t>(u * static_cast<double>(slices)));
  std::size_t i = guide[slice];
  while (i + 1 < prefix.size() && prefix[i] < target) ++i;
  return i;
}

Result<EquityVsRangeResult> compute_equity_vs_range(std::span<const std::string> hero_cards,
                                                    std::span<const std::string> board,
                                                    const ClassWeights& villain_range,
                                                    std::uint32_t iterations, std::uint64_t seed) {
  VX_TRY(const Deal deal, validate_cards(hero_cards, board, /*multiway=*/false, 0));
  const ComboList list = build_combo_list(villain_range, deal.hero | deal.board);
  // A range fully blocked by the hero and board cards is no error here; the call answers a
  // default-constructed result.
  if (list.combos.empty()) return EquityVsRangeResult{};

  // Board cards are drawn only from cards outside the hero's hand and the board, so a draw can
  // only be rejected for the villain combo or a card already drawn in this sample.
  std::array<int, 52> live{};
  std::uint32_t live_count = 0;
  for (int i = 0; i < 52; ++i) {
    if (((deal.hero | deal.board) & bit(i)) == 0) live[live_count++] = i;
  }

  const domain::HandStrengthTable& table = domain::HandStrengthTable::get();
  const std::uint64_t hero_key = table.mask_key(deal.hero);
  Generator rng(seed);
  std::uint64_t wins = 0;
  std::uint64_t ties = 0;
  std::uint64_t losses = 0;
  for (std::uint32_t n = 0; n < iterations; ++n) {
    const std::size_t pick =
        pick_combo_guided(list.prefix, list.guide, list.total, uniform_fraction(rng));
    const std::uint64_t villain = list.combos[pick].mask;
    auto full_board = complete_board(deal, villain, kHeadsUpBoardDraws,
                                     [&] { return live[draw_card(rng, live_count)]; });
    // A sample whose board could not be completed counts as neither win, tie nor loss.
    if (!full_board) continue;
    // Both hands share the board's key sum; each adds its own two cards.
    const std::uint64_t board_key = table.mask_key(*full_board);
    const std::uint32_t hero_strength =
        table.strength(board_key + hero_key, deal.hero | *full_board);
    const std::uint32_t villain_strength =
        table.strength(board_key + hole_key(table, villain), villain | *full_board);
    if (hero_strength > villain_strength) {
      ++wins;
    } else if (hero_strength == villain_strength) {
      ++ties;
    } else {
      ++losses;
    }
  }

  const std::uint64_t valid = wins + ties + losses;
  if (valid == 0) return make_error("no iterations completed — pathological inputs");
  const double total = static_cast<double>(valid);
  EquityVsRangeResult result;
  result.win_rate = static_cast<double>(wins) / total;
  result.tie_rate = static_cast<double>(ties) / total;
  result.lose_rate = static_cast<double>(losses) / total;
  // Ties count half; e.g. 40% wins and 20% ties give equity 0.5.
  result.equity = result.win_rate + 0.5 * result.tie_rate;
  // This reports the requested count, not the completed one.
  result.iterations_run = iterations;
  result.combos_in_range = static_cast<std::uint32_t>(list.combos.size());
  return result;
}

Result<MultiwayEquityResult> compute_multiway_equity(std::span<const std::string> hero_cards,
                                                     std::span<const std::string> board,
                                                     std::span<const ClassWeights> villain_ranges,
                                                     std::uint32_t iterations, std::uint64_t seed) {
  VX_TRY(const Deal deal,
         validate_cards(hero_cards, board, /*multiway=*/true, villain_ranges.size()));
  std::vector<ComboList> lists;
  lists.reserve(villain_ranges.size());
  for (std::size_t v = 0; v < villain_ranges.size(); ++v) {
    // Each range is blocked only by the hero and board cards; clashes between villains are settled
    // per sample below. Error messages number villains from 1.
    lists.push_back(build_combo_list(villain_ranges[v], deal.hero | deal.board));
    if (lists.back().combos.empty()) {
      return make_error(
          fmt::format("villain {} range is fully blocked by hero/board cards", v + 1));
    }
  }

  const std::size_t players = lists.size() + 1;
  std::vector<double> sums(players, 0.0);
  std::vector<std::uint64_t> hands(players, 0);
  std::vector<std::uint32_t> strengths(players, 0);
  // Slot 0 is the hero and slot v + 1 is villain v.
  hands[0] = deal.hero;

  const domain::HandStrengthTable& table = domain::HandStrengthTable::get();
  Generator rng(seed);
  std::uint32_t valid = 0;
  for (std::uint32_t n = 0; n < iterations; ++n) {
    // Dead cards restart with each sample and grow as villains are dealt in order, so a later
    // villain cannot take an earlier villain's cards.
    std::uint64_t dead = deal.hero | deal.board;
    bool dealt = true;
    for (std::size_t v = 0; v < lists.size() && dealt; ++v) {
      const ComboList& list = lists[v];
      dealt = false;
      for (int attempt = 0; attempt < kMultiwayComboPicks; ++attempt) {
        const std::size_t pick =
            pick_combo_guided(list.prefix, list.guide, list.total, uniform_fraction(rng));
        const std::uint64_t mask = list.combos[pick].mask;
        if ((mask & dead) != 0) continue;
        hands[v + 1] = mask;
        dead |= mask;
        dealt = true;
        break;
      }
    }
    // If any villain found no free combo within the allowed picks, the whole sample is dropped.
    if (!dealt) continue;
    // Unlike the heads-up sampler, draws here come from the full deck, and any dead card is
    // rejected.
    auto full_board = complete_board(deal, dead, kMultiwayBoardDraws,
                                     [&] { return draw_card(rng, 52); });
    if (!full_board) continue;

    const std::uint64_t board_key = table.mask_key(*full_board);
    std::uint32_t best = 0;
    for (std::size_t p = 0; p < players; ++p) {
      strengths[p] = table.strength(board_key + hole_key(table, hands[p]), hands[p] | *full_board);
      best = std::max(best, strengths[p]);
    }
    // A split pot shares one unit among the best hands; e.g. two of three players tied on top get
    // 0.5 each, so every valid sample adds exactly 1 in all.
    int winners = 0;
    for (std::size_t p = 0; p < players; ++p) winners += strengths[p] == best ? 1 : 0;
    const double share = 1.0 / winners;
    for (std::size_t p = 0; p < players; ++p) {
      if (strengths[p] == best) sums[p] += share;
    }
    ++valid;
  }

  if (valid == 0) return make_error("no valid multiway showdowns sampled — pathological inputs");
  MultiwayEquityResult result;
  result.equities.reserve(players);
  // Each equity is that player's share averaged over the valid samples, so the equities sum to 1
  // up to rounding.
  for (double sum : sums) result.equities.push_back(sum / valid);
  // `iterations_run` is the requested count, while `valid_samples` tells how many samples counted.
  result.iterations_run = iterations;
  result.valid_samples = valid;
  return result;
}

}  // namespace veltraxin::villains
