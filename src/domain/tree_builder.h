#pragma once
// Betting trees from a spot and one bet-size rule: every line the rule
// allows on one street, ending in a fold, a call, two checks or the depth
// limit; later streets hang under the showdowns when the runout options ask.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "domain/bet_size_rule.h"
#include "domain/game_tree.h"
#include "domain/spot.h"

namespace veltraxin::domain {

// A line holds at most this many actions counted from the root (dealt cards
// included); a node this deep becomes a showdown.
inline constexpr std::uint8_t kMaxTreeDepth = 12;

struct RunoutOptions {
  std::optional<std::size_t> max_runout_cards;
  std::optional<std::uint64_t> runout_sampling_seed;  // only with max_runout_cards
  bool solve_turn = false;
  bool solve_river = false;
};

// Never fails; with `solve_turn` on and a flop board the showdowns become
// turn chance nodes (and river ones with `solve_river`).
GameTree build_game_tree(const SpotConfig& spot, const BetSizeRule& rule,
                         const RunoutOptions& runouts = {});

// A tree whose first nodes replay a street already under way: each node on
// the line keeps only the action that was taken there, with its real size,
// and the node the line reaches is built as build_game_tree builds a root
// (raises on the line count against the rule's cap). The line's nodes are
// "root", "root.0", "root.0.0", ...; an empty line gives build_game_tree's
// tree. A line action that ends the street (a fold, a call, a second check)
// ends the tree there.
GameTree build_game_tree_along(const SpotConfig& spot, const BetSizeRule& rule,
                               std::span<const Action> line, const RunoutOptions& runouts = {});

// The id of the node `line` reaches from the root of such a tree.
std::string line_node_id(std::size_t line_length);

// Gives the node `node_id` its actions and children, depth first. `raises`
// counts the Raise actions on the line so far (Bets do not count). Missing
// or terminal nodes are left alone.
void expand_betting_node(GameTree& tree, const std::string& node_id, const BetSizeRule& rule,
                         unsigned raises);
// The same for a node already held (it must be an element of `tree.nodes`).
void expand_betting_node(GameTree& tree, GameTreeNode& node, const BetSizeRule& rule,
                         unsigned raises);

}  // namespace veltraxin::domain
