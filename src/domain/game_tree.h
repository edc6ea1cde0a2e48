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
#include "json/record.h"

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

// The tree's node entries with their ids in byte order, the order in which
// the tree's JSON form writes them.
using GameTreeEntry = std::pair<const std::string, GameTreeNode>;
std::vector<const GameTreeEntry*> entries_in_id_order(const GameTree& tree);

// A tree that came from outside can name a root that is not there, children
// that are not there, or loop back on itself. Anything that walks a tree from
// the root calls this first; it walks without recursion and fails with the
// first fault found.
Status check_tree_structure(const GameTree& tree);

}  // namespace veltraxin::domain

namespace veltraxin::json {

template <>
struct EnumForm<domain::TerminalKind> {
  static constexpr std::array<std::string_view, 4> names{"Fold:IP", "Fold:OOP", "Showdown",
                                                         "AllIn"};
};
template <>
struct Kind<domain::TerminalKind> : domain::StringEnumKind<domain::TerminalKind> {};

// A node's `stacks`: a JSON array of exactly two chip counts, [IP, OOP].
struct StacksKind {
  using value_type = std::array<std::uint64_t, 2>;
  static constexpr std::string_view expecting = "a tuple of size 2";
  template <bool S>
  static Status read(const BasicValue<S>& v, value_type& out);
  static Status read(TextReader& r, value_type& out);
  static void write(std::string& out, const value_type& v);
  static Value to_value(const value_type& v);
};

// A node's `children`: an object keyed by action strings ("Bet:100") whose
// values are child ids. Of two keys naming one action the later one stays.
struct ChildrenKind {
  using value_type = std::map<domain::ActionKey, std::string>;
  static constexpr std::string_view expecting = "a map";
  template <bool S>
  static Status read(const BasicValue<S>& v, value_type& out);
  static Status read(TextReader& r, value_type& out);
  static void write(std::string& out, const value_type& v);
  static Value to_value(const value_type& v);
};

template <>
struct RecordForm<domain::GameTreeNode> {
  using Node = domain::GameTreeNode;
  static constexpr std::string_view name = "GameTreeNode";
  static constexpr auto fields = std::make_tuple(
      required("id", &Node::id), required("active_player", &Node::active_player),
      required("pot", &Node::pot), required<StacksKind>("stacks", &Node::stacks),
      required("actions", &Node::actions), required<ChildrenKind>("children", &Node::children),
      required("is_terminal", &Node::is_terminal), optional("terminal_kind", &Node::terminal_kind),
      optional("board", &Node::board), required("depth", &Node::depth),
      required("history", &Node::history));
};

// The node map is written with its ids in byte order; readers take any order.
template <>
struct RecordForm<domain::GameTree> {
  using Tree = domain::GameTree;
  static constexpr std::string_view name = "GameTree";
  static constexpr auto fields = std::make_tuple(
      required("root_id", &Tree::root_id), required("nodes", &Tree::nodes),
      required("bet_size_rules", &Tree::bet_size_rules), required("max_depth", &Tree::max_depth));
};

template <bool S>
Status StacksKind::read(const BasicValue<S>& v, value_type& out) {
  if (!v.is_array()) return Error{invalid_type(describe(v), expecting)};
  const auto& elements = v.as_array();
  for (std::size_t i = 0; i < out.size(); ++i) {
    if (i >= elements.size()) return Error{invalid_length(i, expecting)};
    VX_CHECK(read_as<Kind<std::uint64_t>>(elements[i], out[i]));
  }
  if (elements.size() > out.size()) {
    return Error{invalid_length(elements.size(), "fewer elements in array")};
  }
  return {};
}

template <bool S>
Status ChildrenKind::read(const BasicValue<S>& v, value_type& out) {
  if (!v.is_object()) return Error{invalid_type(describe(v), expecting)};
  out.clear();
  for (const auto& member : v.as_object()) {
    VX_TRY(const domain::ActionKey key, domain::parse_action_string(member.key));
    std::string child_id;
    VX_CHECK(read_as<Kind<std::string>>(member.value, child_id));
    out.insert_or_assign(key, std::move(child_id));
  }
  return {};
}

}  // namespace veltraxin::json

namespace veltraxin::domain {

// The whole-document text form of a tree, as stored and exported.
std::string write_game_tree_json(const GameTree& tree);
Result<GameTree> parse_game_tree_json(std::string_view text);

}  // namespace veltraxin::domain
