#pragma once
// The betting tree of one postflop spot: nodes keyed by id ("root",
// "root.0", "root.1.2": the parent's id, ".", the action's position in the
// parent's list), the rule it was built from and the greatest node depth.
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/result.h"
#include "domain/action.h"
#include "domain/bet_size_rule.h"
#include "domain/board.h"
#include "domain/player_side.h"

namespace veltraxin::domain {

inline constexpr std::string_view kRootNodeId = "root";

// How a hand ends at a terminal node. A fold names the player who did NOT
// fold (the winner): FoldIp means the OOP player folded.
enum class TerminalKind : std::uint8_t { FoldIp = 0, FoldOop = 1, Showdown = 2, AllIn = 3 };

// "Fold:IP", "Fold:OOP", "Showdown", "AllIn".
std::string_view terminal_kind_name(TerminalKind kind);
std::optional<TerminalKind> terminal_kind_from_name(std::string_view name);
// The terminal of a fold by `folder`: the other player wins.
inline constexpr TerminalKind fold_terminal_kind(PlayerSide folder) {
  return folder == PlayerSide::IP ? TerminalKind::FoldOop : TerminalKind::FoldIp;
}

struct GameTreeNode {
  std::string id;
  PlayerSide active_player = PlayerSide::IP;
  std::uint64_t pot = 0;
  // Chips behind, indexed by PlayerSide code: [IP, OOP].
  std::array<std::uint64_t, 2> stacks{};
  std::vector<Action> actions;  // in the order offered
  std::map<ActionKey, std::string> children;
  bool is_terminal = false;
  std::optional<TerminalKind> terminal_kind;
  // None on the first street; the board dealt so far at a chance node and on
  // every node of a later street.
  std::optional<Board> board;
  std::uint8_t depth = 0;       // steps from the root, dealt cards included
  std::vector<Action> history;  // this street's actions, oldest first

  bool operator==(const GameTreeNode&) const = default;

  std::uint64_t stack_of(PlayerSide side) const { return stacks[stack_slot(side)]; }
  std::uint64_t& stack_of(PlayerSide side) { return stacks[stack_slot(side)]; }
  bool has_runout_action() const;
};

struct GameTree {
  std::string root_id;
  std::unordered_map<std::string, GameTreeNode> nodes;
  BetSizeRule bet_size_rules;
  std::uint8_t max_depth = 0;

  bool operator==(const GameTree&) const = default;

  const GameTreeNode* find(const std::string& id) const;
  GameTreeNode* find(const std::string& id);
};

// Appends `action` to the node and records `child_id` under its key; an
// earlier child with the same key is replaced (the action itself stays).
void push_tree_action(GameTreeNode& node, const Action& action, std::string child_id);

// A node where a player chooses: not terminal, no dealt card among its
// actions, and either some action or no board (a later-street node that was
// left without actions is a leftover, not a decision).
bool is_decision_node(const GameTreeNode& node);

struct TreeCounts {
  std::uint64_t nodes = 0;
  std::uint64_t terminals = 0;
  std::uint64_t decisions = 0;
};
TreeCounts count_tree_nodes(const GameTree& tree);

// A tree that came from outside can name a root that is not there, children
// that are not there, or loop back on itself. Anything that walks a tree from
// the root calls this first; it walks without recursion and fails with the
// first fault found.
Status check_tree_structure(const GameTree& tree);

}  // namespace veltraxin::domain
