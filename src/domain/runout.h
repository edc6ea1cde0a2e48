#pragma once
// Later streets: each showdown of a street becomes a chance node with one
// child per dealt card, and the betting is built again under every card.
#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "domain/bet_size_rule.h"
#include "domain/card.h"
#include "domain/game_tree.h"
#include "domain/spot.h"
#include "domain/street.h"
#include "domain/tree_builder.h"

namespace veltraxin::domain {

// Deals `street` (Turn onto a 3-card board, River onto a 4-card one) under
// every Showdown terminal of the tree; with `solve_river`, the turn pass
// deals the river under each turn card's subtree. Other streets do nothing.
void attach_runout_streets(GameTree& tree, const SpotConfig& spot, std::span<const Card> board,
                           Street street, const BetSizeRule& rule, const RunoutOptions& options);

// The cards a chance node over `board` deals, in deck order, cut or sampled
// by the options: all of them without a cap; the first n in deck order with
// a cap and no seed; remaining_runout_cards with a cap and a seed.
std::vector<Card> runout_card_list(std::span<const Card> board, const RunoutOptions& options);

// The deck without the board, shuffled by a 64-bit LCG seeded with `seed`
// and cut to its first n cards; unshuffled when n covers them all. The same
// seed deals the same cards under every chance node of a pass.
// The size of the tree build_game_tree would make, counted without making
// it: a street's betting tree depends only on the pot, the stacks and the
// depth it starts from, so each street is built once per showdown above it
// and multiplied by the cards dealt there.
struct TreeShape {
  std::uint64_t nodes = 0;
  std::uint64_t terminals = 0;
  std::uint64_t chance_nodes = 0;
  // Decision nodes and their actions, per acting side (PlayerSide code).
  std::array<std::uint64_t, 2> decisions{};
  std::array<std::uint64_t, 2> decision_actions{};
  std::uint64_t id_chars = 0;  // total length of the node ids
};
TreeShape count_game_tree(const SpotConfig& spot, const BetSizeRule& rule,
                          const RunoutOptions& options);

std::vector<Card> remaining_runout_cards(std::span<const Card> board, std::size_t n,
                                         std::uint64_t seed);

}  // namespace veltraxin::domain
