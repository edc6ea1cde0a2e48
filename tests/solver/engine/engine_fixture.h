/*
 * Builds small real solver spots for the engine tests. It parses cards, picks the street from the
 * board size, and makes uniform or random ranges. make_config turns a SpotSpec into a SolveConfig,
 * filling the spot and ranges before it builds the game tree from them with the spec's bet rule
 * and runout options.
 */
#pragma once
// Small real spots for the engine tests: a board, two ranges, a bet-size rule,
// and the tree the builder makes from them.
#include <random>
#include <string>
#include <vector>

#include "domain/card.h"
#include "domain/combo.h"
#include "domain/tree_builder.h"
#include "solver/solve_config.h"

namespace veltraxin::solver::engine::testing {

inline std::vector<domain::Card> cards(const std::vector<std::string>& texts) {
  std::vector<domain::Card> out;
  // parse_card's result is dereferenced without a check, so every text must be a valid card.
  for (const auto& text : texts) out.push_back(*domain::parse_card(text));
  return out;
}

// Any board of fewer than four cards, including an empty one, is treated as a flop.
inline domain::Street street_of(size_t board_cards) {
  if (board_cards >= 5) return domain::Street::River;
  if (board_cards == 4) return domain::Street::Turn;
  return domain::Street::Flop;
}

inline domain::PlayerRange range_of(const std::vector<std::string>& keys, double weight = 1.0) {
  domain::PlayerRange range;
  for (const auto& key : keys) range.combos[key] = weight;
  return range;
}

// `count` random combos that avoid the board, with random weights in (0, 1].
inline domain::PlayerRange random_range(std::mt19937_64& rng,
                                        const std::vector<domain::Card>& board, size_t count) {
  // Board cards are gathered into a bitmask, and each candidate pair's mask of bits a and b is
  // tested against it to skip pairs that use a board card.
  uint64_t dead = 0;
  for (const auto& c : board) dead |= domain::card_bit(c);
  std::vector<std::string> all;
  for (int a = 0; a < 52; ++a) {
    for (int b = a + 1; b < 52; ++b) {
      const uint64_t mask = (uint64_t{1} << a) | (uint64_t{1} << b);
      if (mask & dead) continue;
      all.push_back(domain::format_card_pair_label(
          domain::make_combo(domain::card_from_index(a), domain::card_from_index(b))));
    }
  }
  // Shuffling and then taking the first `count` labels gives distinct combos. If `count` exceeds
  // the legal pairs, the range simply holds all of them.
  std::shuffle(all.begin(), all.end(), rng);
  // uniform_real_distribution draws from the half-open interval [0.05, 1.0).
  std::uniform_real_distribution<double> weight(0.05, 1.0);
  domain::PlayerRange range;
  for (size_t i = 0; i < count && i < all.size(); ++i) range.combos[all[i]] = weight(rng);
  return range;
}

// The defaults are a 100 pot and 100 stack, a single half-pot bet size with at most one raise, no
// all-in, and OOP first to act.
struct SpotSpec {
  std::vector<std::string> board;
  uint64_t pot = 100;
  uint64_t stack = 100;
  domain::BetSizeRule rule{{0.5}, /*allow_all_in=*/false, /*max_raises=*/1, {}};
  domain::PlayerRange oop;
  domain::PlayerRange ip;
  domain::RunoutOptions runouts{};
  domain::PlayerSide first_to_act = domain::PlayerSide::OOP;
};

inline SolveConfig make_config(const SpotSpec& setup) {
  SolveConfig config;
  config.max_iterations = 100;
  config.convergence_threshold = 0.0;
  config.spot.pot_initial = setup.pot;
  config.spot.stack_effective = setup.stack;
  config.spot.first_to_act = setup.first_to_act;
  config.spot.position1 = domain::PlayerSide::OOP;
  config.spot.position2 = domain::PlayerSide::IP;
  config.spot.board.cards = cards(setup.board);
  config.spot.board.street = street_of(setup.board.size());
  config.ranges[domain::kOopRangeSlot] = setup.oop;
  config.ranges[domain::kIpRangeSlot] = setup.ip;
  config.solve_turn = setup.runouts.solve_turn;
  config.solve_river = setup.runouts.solve_river;
  // max_runout_cards is overridden only when the spec sets it. Otherwise SolveConfig keeps its own
  // value.
  if (setup.runouts.max_runout_cards) config.max_runout_cards = *setup.runouts.max_runout_cards;
  config.runout_sampling_seed = setup.runouts.runout_sampling_seed;
  // The tree is built from config.spot, so every spot field above must be set before this call.
  config.tree = domain::build_game_tree(config.spot, setup.rule, setup.runouts);
  // CFRPlus is the default here. Tests that want another variant set cfr_variant after make_config
  // returns.
  config.cfr_variant = CfrVariant::CFRPlus;
  return config;
}

}  // namespace veltraxin::solver::engine::testing
