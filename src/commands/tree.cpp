/*
 * Implements the tree and spot commands on top of the domain tree builder. build_tree builds the
 * tree with one bet-size rule and copies the node counts beside it. add_action and remove_action
 * take the tree by value, edit the copy through its find lookup and return it. validate_spot
 * gathers every problem of a spot rather than stopping at the first, then computes the
 * stack-to-pot ratio whether or not the spot is valid.
 */
#include "commands/tree.h"

#include <algorithm>
#include <utility>

#include "domain/tree_builder.h"

namespace veltraxin::commands {
namespace {

// Cards a board must hold on each postflop street; Preflop yields 0 and is never compared, because
// board_fits_street accepts a preflop board before asking.
std::size_t street_card_count(domain::Street street) {
  switch (street) {
    case domain::Street::Flop:
      return 3;
    case domain::Street::Turn:
      return 4;
    case domain::Street::River:
      return 5;
    case domain::Street::Preflop:
      break;
  }
  return 0;
}

// A postflop board must hold exactly its street's count with no card twice, checked pairwise (10
// comparisons for a river's 5 cards); a preflop board passes whatever it holds.
bool board_fits_street(const domain::Board& board) {
  if (board.street == domain::Street::Preflop) return true;
  if (board.cards.size() != street_card_count(board.street)) return false;
  for (std::size_t i = 0; i < board.cards.size(); ++i) {
    for (std::size_t j = i + 1; j < board.cards.size(); ++j) {
      if (board.cards[i] == board.cards[j]) return false;
    }
  }
  return true;
}

}  // namespace

BuiltTree build_tree(const domain::SpotConfig& spot,
                     const std::vector<domain::BetSizeRule>& rules) {
  const domain::BetSizeRule rule = rules.empty() ? domain::default_bet_size_rule() : rules.front();
  BuiltTree built;
  built.tree = domain::build_game_tree(spot, rule, domain::RunoutOptions{});
  // The counts come from a separate walk of the built tree, while max_depth is read from the tree
  // itself.
  const domain::TreeCounts counts = domain::count_tree_nodes(built.tree);
  built.node_count = counts.nodes;
  built.terminal_count = counts.terminals;
  built.decision_node_count = counts.decisions;
  built.max_depth = built.tree.max_depth;
  return built;
}

domain::GameTree add_action(domain::GameTree tree, const std::string& parent_id,
                            const domain::Action& action, domain::GameTreeNode child) {
  domain::GameTreeNode* parent = tree.find(parent_id);
  if (parent == nullptr) return tree;
  domain::push_tree_action(*parent, action, child.id);
  // max_depth only ever grows: a deeper child raises it, and remove_action never lowers it.
  tree.max_depth = std::max(tree.max_depth, child.depth);
  // A separate copy serves as the key, so moving the key cannot empty the id of the node stored
  // with it.
  std::string child_id = child.id;
  // A node already stored under the same id is replaced.
  tree.nodes.insert_or_assign(std::move(child_id), std::move(child));
  return tree;
}

domain::GameTree remove_action(domain::GameTree tree, const std::string& parent_id,
                               std::uint64_t action_index) {
  domain::GameTreeNode* parent = tree.find(parent_id);
  if (parent == nullptr || action_index >= parent->actions.size()) return tree;
  // The children entry is erased through the action's key before the action itself, because
  // erasing from actions first would invalidate position.
  const auto position = parent->actions.begin() + static_cast<std::ptrdiff_t>(action_index);
  parent->children.erase(domain::action_key(*position));
  parent->actions.erase(position);
  return tree;
}

SpotValidation validate_spot(const domain::SpotConfig& spot) {
  SpotValidation result;
  // Each check appends on its own, so one spot can report several errors: stack, pot, big blind,
  // blinds, board.
  if (spot.stack_effective == 0)
    result.errors.emplace_back("Effective stack must be greater than 0");
  if (spot.pot_initial == 0) result.errors.emplace_back("Initial pot must be greater than 0");
  if (spot.big_blind == 0) result.errors.emplace_back("Big blind must be greater than 0");
  // Equal blinds pass; only a small blind above the big blind is an error.
  if (spot.small_blind > spot.big_blind) {
    result.errors.emplace_back("Small blind cannot exceed big blind");
  }
  if (!board_fits_street(spot.board)) {
    result.errors.emplace_back("Board is not valid for the specified street");
  }
  // spr is computed even for an invalid spot: pot 0, dead money 10 and stack 100 report the pot
  // error yet give 100 / 10 = 10.0.
  result.valid = result.errors.empty();
  // Dead money plays like pot; summed as doubles so huge counts cannot wrap.
  const double pot = static_cast<double>(spot.pot_initial) + static_cast<double>(spot.dead_money);
  result.spr = pot == 0.0 ? 0.0 : static_cast<double>(spot.stack_effective) / pot;
  return result;
}

// Adds no dead money, unlike validate_spot; the caller passes the pot it means.
double compute_spr(std::uint64_t stack_effective, std::uint64_t pot) {
  return pot == 0 ? 0.0 : static_cast<double>(stack_effective) / static_cast<double>(pot);
}

}  // namespace veltraxin::commands

namespace veltraxin::commands {

std::string export_tree_json(const domain::GameTree& tree) {
  return domain::write_game_tree_json(tree);
}

}  // namespace veltraxin::commands
