/*
 * Builds one street's betting tree into `tree.nodes`. `build_game_tree_along` makes the root from
 * the spot and replays the given line as a chain of single-child nodes through `child_after`.
 * `expand_betting_node` then grows every line the rule allows from the node it reaches:
 * `offered_actions` picks the choices, `child_after` applies each one, and recursion goes depth
 * first. A child's id is its parent's id plus "." and the action's position, and the Raise count
 * is carried down each path to cap re-raising. Every node is created through `child_after`, so
 * each one copies and extends its parent's history, pot and stacks.
 */
#include "domain/tree_builder.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

#include "domain/runout.h"

namespace veltraxin::domain {
namespace {

// Ceiling that chip arithmetic clamps to instead of wrapping around.
constexpr std::uint64_t kMaxChips = std::numeric_limits<std::uint64_t>::max();

// The test `a > max - b` spots overflow before adding. For example, a = max - 1 and b = 5 give
// max.
std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
  return a > kMaxChips - b ? kMaxChips : a + b;
}

// Clamps at zero instead of wrapping, so a stack never goes "negative".
std::uint64_t saturating_sub(std::uint64_t a, std::uint64_t b) {
  return a > b ? a - b : 0;
}

// ceil(f * pot) as chips: negative or NaN gives 0, 2^64 and beyond the max.
std::uint64_t pot_fraction_chips(double fraction, std::uint64_t pot) {
  // Example: 0.5 of a pot of 101 is 50.5, which becomes 51. The `!(chips > 0.0)` test also catches
  // NaN, because every comparison with NaN is false.
  const double chips = std::ceil(fraction * static_cast<double>(pot));
  if (!(chips > 0.0)) return 0;
  // 2^64 is the first double beyond the integer range, and converting a larger value to
  // std::uint64_t would be undefined behaviour, so it is clamped.
  if (chips >= 18446744073709551616.0) return kMaxChips;
  return static_cast<std::uint64_t>(chips);
}

// The chips of the most recent Bet, Raise or Donk of the street (0 if none).
std::uint64_t last_bet_amount(const std::vector<Action>& history) {
  // Walks from the newest action, so a re-raise is found before the bet it answers. Entries with
  // no amount are skipped.
  for (auto it = history.rbegin(); it != history.rend(); ++it) {
    if (is_bet_kind(it->kind) && it->amount) return *it->amount;
  }
  return 0;
}

// An action with no amount never matches, because an empty optional compares unequal to any
// number.
bool has_amount(const std::vector<Action>& actions, ActionKind kind, std::uint64_t amount) {
  return std::any_of(actions.begin(), actions.end(),
                     [&](const Action& a) { return a.kind == kind && a.amount == amount; });
}

bool has_all_in(const std::vector<Action>& actions) {
  return std::any_of(actions.begin(), actions.end(),
                     [](const Action& a) { return a.kind == ActionKind::AllIn; });
}

// Adds one Bet (or Raise when facing a bet) per pot fraction of the rule, clamped up to the
// minimum size. Any size that reaches the stack becomes the all-in instead.
void append_sized_actions(std::vector<Action>& actions, bool facing_bet, std::uint64_t pot,
                          std::uint64_t stack, const std::vector<Action>& history,
                          const BetSizeRule& rule) {
  const ActionKind size_kind = facing_bet ? ActionKind::Raise : ActionKind::Bet;
  // A bet is at least half the pot (and at least a chip); a raise at least
  // twice the bet it answers.
  const std::uint64_t min_size = facing_bet ? std::min(last_bet_amount(history), kMaxChips / 2) * 2
                                            : std::max<std::uint64_t>(pot / 2, 1);
  // Example with pot 100 and no bet faced: min_size is 50, so fractions 0.3 and 0.4 both give 50
  // and only the first is kept. Facing a 30-chip bet, min_size is 60.
  for (const double fraction : rule.pot_fractions) {
    const std::uint64_t size = std::max(pot_fraction_chips(fraction, pot), min_size);
    if (has_amount(actions, size_kind, std::min(size, stack))) continue;
    if (size >= stack) {
      // This can push several AllIns in a row; `merge_repeated_actions` later collapses that run
      // to one.
      if (rule.allow_all_in) actions.push_back(Action{ActionKind::AllIn, {}, {}});
      continue;
    }
    // Records both the chip size and the fraction that produced it.
    actions.push_back(Action{size_kind, size, fraction});
  }
  // Ensures the all-in is offered once whenever the rule allows it, even if no fraction reached
  // the stack.
  if (rule.allow_all_in && !has_all_in(actions)) {
    actions.push_back(Action{ActionKind::AllIn, {}, {}});
  }
}

// Runs of equal actions (kind and amount) collapse to their first.
void merge_repeated_actions(std::vector<Action>& actions) {
  // `std::unique` only removes neighbours, so equal actions that are not adjacent both survive.
  // Equality is judged by `action_key`.
  const auto last =
      std::unique(actions.begin(), actions.end(),
                  [](const Action& a, const Action& b) { return action_key(a) == action_key(b); });
  actions.erase(last, actions.end());
}

// The last action decides the base choices. An empty history or a Check gives Check, and a bet
// kind gives Fold and Call. Sized actions are added only while the actor has chips and the raise
// count is under `rule.max_raises`.
std::vector<Action> offered_actions(const GameTreeNode& node, const BetSizeRule& rule,
                                    unsigned raises) {
  const std::optional<ActionKind> last =
      node.history.empty() ? std::nullopt : std::optional(node.history.back().kind);
  // An all-in leaves nothing to bet: the other player folds or calls.
  if (last == ActionKind::AllIn) {
    return {Action{ActionKind::Fold, {}, {}}, Action{ActionKind::Call, {}, {}}};
  }
  const bool facing_bet = last && is_bet_kind(*last);
  std::vector<Action> actions;
  if (facing_bet) {
    actions = {Action{ActionKind::Fold, {}, {}}, Action{ActionKind::Call, {}, {}}};
  } else {
    actions = {Action{ActionKind::Check, {}, {}}};
  }
  // The stack of the player about to act decides whether any bet can be offered.
  const std::uint64_t stack = node.stack_of(node.active_player);
  if (stack > 0 && raises < rule.max_raises) {
    append_sized_actions(actions, facing_bet, node.pot, stack, node.history, rule);
  }
  merge_repeated_actions(actions);
  return actions;
}

// The child switches to the other player, and its id appends `position`, so siblings stay
// distinct. For a chain built from a line, position 0 gives the "root.0.0" form that
// `line_node_id` predicts.
GameTreeNode child_after(const GameTreeNode& node, const Action& action, std::size_t position) {
  GameTreeNode child;
  child.id = node.id + "." + std::to_string(position);
  child.active_player = opponent_of(node.active_player);
  child.pot = node.pot;
  child.stacks = node.stacks;
  // The narrowing is safe because depth never passes `kMaxTreeDepth` (12).
  child.depth = static_cast<std::uint8_t>(node.depth + 1);
  child.history = node.history;
  child.history.push_back(action);

  const PlayerSide actor = node.active_player;
  const std::uint64_t stack = node.stack_of(actor);
  // Moves chips from the actor's stack into the pot. Every caller clamps the amount to the actor's
  // stack first.
  auto put_in = [&](std::uint64_t chips) {
    child.stack_of(actor) -= chips;
    child.pot = saturating_add(child.pot, chips);
  };
  switch (action.kind) {
    case ActionKind::Check:
      // Only a Check answering a Check closes the street; a first Check just passes the turn.
      if (!node.history.empty() && node.history.back().kind == ActionKind::Check) {
        child.is_terminal = true;
        child.terminal_kind = TerminalKind::Showdown;
      }
      break;
    case ActionKind::Bet:
    case ActionKind::Raise:
    case ActionKind::Donk:
      // A bet with no amount puts in nothing.
      put_in(std::min(action.amount.value_or(0), stack));
      break;
    case ActionKind::Call:
      // Bet and Raise amounts are the chips added, not raise-to totals, so
      // the call is what the caller is behind on the street: the difference
      // of the stacks, which both players started the street level on.
      put_in(std::min(saturating_sub(stack, node.stack_of(opponent_of(actor))), stack));
      // A call always ends the street, including one against an all-in; later streets come only
      // from the runout attachment.
      child.is_terminal = true;
      child.terminal_kind = TerminalKind::Showdown;
      break;
    case ActionKind::Fold:
      child.is_terminal = true;
      child.terminal_kind = fold_terminal_kind(actor);
      break;
    case ActionKind::AllIn:
      // The whole remaining stack goes in, leaving the actor at 0.
      put_in(stack);
      break;
    // A dealt card moves no chips, but it still switches the player and adds depth.
    case ActionKind::RunoutCard:
      break;
  }
  return child;
}

}  // namespace

// The same tree as replaying an empty line.
GameTree build_game_tree(const SpotConfig& spot, const BetSizeRule& rule,
                         const RunoutOptions& runouts) {
  return build_game_tree_along(spot, rule, {}, runouts);
}

// Example: a length of 2 gives kRootNodeId followed by ".0.0". This matches
// `build_game_tree_along`, which files each line action at position 0.
std::string line_node_id(std::size_t line_length) {
  std::string id(kRootNodeId);
  for (std::size_t k = 0; k < line_length; ++k) id += ".0";
  return id;
}

GameTree build_game_tree_along(const SpotConfig& spot, const BetSizeRule& rule,
                               std::span<const Action> line, const RunoutOptions& runouts) {
  GameTree tree;
  tree.root_id = std::string(kRootNodeId);
  tree.bet_size_rules = rule;
  // `max_depth` is raised as each child is created, along the line and during expansion.
  tree.max_depth = 0;

  GameTreeNode root;
  root.id = tree.root_id;
  root.active_player = spot.first_to_act;
  root.pot = spot.pot_initial;
  root.stacks = {spot.stack_effective, spot.stack_effective};
  // Keeps a pointer into the map. The walk below moves it to each newly inserted child.
  GameTreeNode* node = &tree.nodes.emplace(root.id, std::move(root)).first->second;

  unsigned raises = 0;
  for (const Action& taken : line) {
    // A line too long for the depth limit stops where the limit is.
    if (node->is_terminal || node->depth >= kMaxTreeDepth) break;
    // Position 0 makes each replayed node's id match `line_node_id`.
    GameTreeNode fresh = child_after(*node, taken, 0);
    tree.max_depth = std::max(tree.max_depth, fresh.depth);
    std::string child_id = fresh.id;
    GameTreeNode& child = tree.nodes.insert_or_assign(child_id, std::move(fresh)).first->second;
    // The line node gets only the action actually taken, with its real size, not the rule's
    // choices.
    push_tree_action(*node, taken, std::move(child_id));
    // Only Raises count against the cap; Bets, Donks and AllIns on the line do not.
    if (taken.kind == ActionKind::Raise) ++raises;
    node = &child;
  }
  // If the line ended the street, the reached node is terminal and expansion returns at once.
  expand_betting_node(tree, *node, rule, raises);
  // Runout streets are attached only when the spot is on the flop and `solve_turn` is set.
  // Otherwise the tree stays a single street.
  if (runouts.solve_turn && spot.board.street == Street::Flop) {
    attach_runout_streets(tree, spot, spot.board.cards, Street::Turn, rule, runouts);
  }
  return tree;
}

void expand_betting_node(GameTree& tree, const std::string& node_id, const BetSizeRule& rule,
                         unsigned raises) {
  // An id that is not in the tree is silently ignored.
  GameTreeNode* node = tree.find(node_id);
  if (node != nullptr) expand_betting_node(tree, *node, rule, raises);
}

void expand_betting_node(GameTree& tree, GameTreeNode& node, const BetSizeRule& rule,
                         unsigned raises) {
  if (node.is_terminal) return;
  // A node at the depth limit becomes a showdown instead of getting children. This stops the
  // recursion even when the rule would allow endless bets.
  if (node.depth >= kMaxTreeDepth) {
    node.is_terminal = true;
    node.terminal_kind = TerminalKind::Showdown;
    return;
  }

  const std::vector<Action> actions = offered_actions(node, rule, raises);
  // A default-constructed rule, handed to children whose raise count has reached the cap in place
  // of `rule`.
  static const BetSizeRule kNoBetting{};
  for (std::size_t i = 0; i < actions.size(); ++i) {
    const Action& action = actions[i];
    // Passing the action's index as the position keeps sibling ids unique, e.g. "root.0",
    // "root.1", "root.2".
    GameTreeNode fresh = child_after(node, action, i);
    tree.max_depth = std::max(tree.max_depth, fresh.depth);
    std::string child_id = fresh.id;
    // Element references of the node map survive insertions (rehashing moves
    // no element), so `node` and `child` stay valid while the subtree grows.
    GameTreeNode& child = tree.nodes.insert_or_assign(child_id, std::move(fresh)).first->second;
    push_tree_action(node, action, std::move(child_id));
    // Folds, calls and closing checks are leaves and get no expansion.
    if (child.is_terminal) continue;
    // Depth first: this child's whole subtree before the next sibling.
    const unsigned child_raises = raises + (action.kind == ActionKind::Raise ? 1 : 0);
    // The child's raise count travels with it, so the cap applies per path and not across the
    // whole tree.
    expand_betting_node(tree, child, child_raises < rule.max_raises ? rule : kNoBetting,
                        child_raises);
  }
}

}  // namespace veltraxin::domain
