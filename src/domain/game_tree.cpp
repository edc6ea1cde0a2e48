/*
 * Looks up and checks game trees, counts their nodes, and supplies the JSON forms of the stacks
 * pair and the children map, plus a parallel writer for large trees. check_tree_structure walks
 * from the root to find missing children and cycles. The children form writes each ActionKey
 * through format_action_string and reads it back through parse_action_string. write_game_tree_json
 * splices node text written on several threads into the text of a copy with no nodes, and it must
 * stay byte-equal to json::to_text of the whole tree.
 */
#include "domain/game_tree.h"

#include <tbb/parallel_for.h>

#include <algorithm>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/huge_pages.h"
#include "core/result.h"

namespace veltraxin::domain {

std::string_view terminal_kind_name(TerminalKind kind) {
  return json::EnumKind<TerminalKind>::name_of(kind);
}

std::optional<TerminalKind> terminal_kind_from_name(std::string_view name) {
  return json::EnumKind<TerminalKind>::exactly_named(name);
}

bool GameTreeNode::has_runout_action() const {
  return std::any_of(actions.begin(), actions.end(),
                     [](const Action& a) { return a.kind == ActionKind::RunoutCard; });
}

const GameTreeNode* GameTree::find(const std::string& id) const {
  const auto it = nodes.find(id);
  return it == nodes.end() ? nullptr : &it->second;
}

GameTreeNode* GameTree::find(const std::string& id) {
  const auto it = nodes.find(id);
  return it == nodes.end() ? nullptr : &it->second;
}

void push_tree_action(GameTreeNode& node, const Action& action, std::string child_id) {
  node.actions.push_back(action);
  // The child is keyed by kind and amount only. A second action with the same key overwrites the
  // first one's child id, while both actions stay in the list.
  node.children[action_key(action)] = std::move(child_id);
}

bool is_decision_node(const GameTreeNode& node) {
  // A non-terminal node that deals no card is a decision node if it has actions or has no board. A
  // node with a board and no actions is not counted.
  return !node.is_terminal && !node.has_runout_action() &&
         (!node.actions.empty() || !node.board.has_value());
}

TreeCounts count_tree_nodes(const GameTree& tree) {
  TreeCounts counts;
  counts.nodes = tree.nodes.size();
  for (const auto& [id, node] : tree.nodes) {
    if (node.is_terminal) ++counts.terminals;
    if (is_decision_node(node)) ++counts.decisions;
  }
  return counts;
}

Status check_tree_structure(const GameTree& tree) {
  const GameTreeNode* root = tree.find(tree.root_id);
  if (root == nullptr) {
    return make_error("Invalid tree: root node `" + tree.root_id + "` is missing");
  }
  // Depth-first over the children with an explicit stack. A node is "open"
  // while it is on the stack; meeting an open node again is a cycle. Shared
  // children (reached twice, not through a loop) are visited once.
  enum class Mark : std::uint8_t { Open, Done };
  std::unordered_map<const GameTreeNode*, Mark> marks;
  using ChildIt = std::map<ActionKey, std::string>::const_iterator;
  std::vector<std::pair<const GameTreeNode*, ChildIt>> stack;
  marks.emplace(root, Mark::Open);
  stack.emplace_back(root, root->children.begin());
  while (!stack.empty()) {
    auto& [node, next] = stack.back();
    if (next == node->children.end()) {
      marks[node] = Mark::Done;
      stack.pop_back();
      continue;
    }
    const std::string& child_id = next->second;
    // Advancing before any push records where this node resumes. It must come first, because the
    // push below may reallocate the stack and leave `next` dangling.
    ++next;
    const GameTreeNode* child = tree.find(child_id);
    if (child == nullptr) {
      return make_error("Invalid tree: node `" + node->id + "` has a child `" + child_id +
                        "` that is missing");
    }
    // A child already Done was reached by another path and is not walked again. One still Open is
    // on the stack, so reaching it again closes a cycle.
    const auto [mark, inserted] = marks.emplace(child, Mark::Open);
    if (inserted) {
      stack.emplace_back(child, child->children.begin());
    } else if (mark->second == Mark::Open) {
      return make_error("Invalid tree: the children of node `" + child_id +
                        "` lead back to it (cycle)");
    }
  }
  // Nodes that cannot be reached from the root are never checked.
  return {};
}

}  // namespace veltraxin::domain

namespace veltraxin::json {

Status StacksKind::read(TextReader& r, value_type& out) {
  if (r.peek_ws() != '[') return r.invalid_type_here(expecting);
  VX_CHECK(r.enter());
  r.bump();
  bool first = true;
  // Exactly out.size() elements are read. Fewer reports invalid_length with the index reached.
  for (std::size_t i = 0; i < out.size(); ++i) {
    bool more = false;
    VX_CHECK(r.next_element(first, more));
    if (!more) return r.error_here(invalid_length(i, expecting));
    VX_CHECK(read_as<Kind<std::uint64_t>>(r, out[i]));
  }
  VX_CHECK(r.end_array());  // a third element: trailing characters
  r.leave();
  return {};
}

void StacksKind::write(std::string& out, const value_type& v) {
  out += '[';
  write_u64(out, v[0]);
  out += ',';
  write_u64(out, v[1]);
  out += ']';
}

Value StacksKind::to_value(const value_type& v) {
  return Value(Value::Array{v[0], v[1]});
}

Status ChildrenKind::read(TextReader& r, value_type& out) {
  if (r.peek_ws() != '{') return r.invalid_type_here(expecting);
  out.clear();
  return r.read_members([&](std::string& text) -> Status {
    Result<domain::ActionKey> key = domain::parse_action_string(text);
    // A key text that names no action fails at the key's position with parse_action_string's
    // message.
    if (!key) return r.error_here(key.error().message);
    VX_CHECK(r.object_colon());
    std::string child_id;
    VX_CHECK(read_as<Kind<std::string>>(r, child_id));
    // When the text repeats a key, the last child id is kept.
    out.insert_or_assign(*key, std::move(child_id));
    return {};
  });
}

void ChildrenKind::write(std::string& out, const value_type& v) {
  out += '{';
  bool first = true;
  for (const auto& [key, child_id] : v) {
    if (!first) out += ',';
    first = false;
    write_string(out, domain::format_action_string(key));
    out += ':';
    write_string(out, child_id);
  }
  out += '}';
}

Value ChildrenKind::to_value(const value_type& v) {
  Value::Object members;
  members.reserve(v.size());
  for (const auto& [key, child_id] : v) {
    // The object constructor reorders these by key text, not by the map's ActionKey order. Bet 20
    // comes before Bet 100 in the map, but "Bet:100" sorts before "Bet:20".
    members.push_back({domain::format_action_string(key), Value(child_id)});
  }
  return Value(std::move(members));
}

}  // namespace veltraxin::json

namespace veltraxin::domain {

std::vector<const GameTreeEntry*> entries_in_id_order(const GameTree& tree) {
  std::vector<const GameTreeEntry*> entries;
  entries.reserve(tree.nodes.size());
  for (const GameTreeEntry& entry : tree.nodes) entries.push_back(&entry);
  // Ids compare as byte strings, so "n10" sorts before "n9".
  std::sort(entries.begin(), entries.end(),
            [](const GameTreeEntry* a, const GameTreeEntry* b) { return a->first < b->first; });
  return entries;
}

namespace {

// Below this many nodes the tree is written on one thread.
constexpr std::size_t kNodesForPieces = 4096;
constexpr std::size_t kNodesPerPiece = 1024;

}  // namespace

// A runout tree holds tens of thousands of nodes and its text tens of
// megabytes, written at every solve start: the nodes are written in pieces on
// all threads, in the key order the map's form writes them in, into the text
// the form gives a tree without nodes. The result is the form's text, byte
// for byte.
std::string write_game_tree_json(const GameTree& tree) {
  if (tree.nodes.size() < kNodesForPieces) return json::to_text(tree);

  const std::vector<const GameTreeEntry*> entries = entries_in_id_order(tree);
  // The piece count rounds up: 5000 nodes give 5 pieces, the last holding 904.
  std::vector<std::string> pieces((entries.size() + kNodesPerPiece - 1) / kNodesPerPiece);
  tbb::parallel_for(std::size_t{0}, pieces.size(), [&](std::size_t piece) {
    const std::size_t end = std::min(entries.size(), (piece + 1) * kNodesPerPiece);
    for (std::size_t i = piece * kNodesPerPiece; i < end; ++i) {
      // A comma precedes every node except the first of the whole map, so the pieces join into one
      // list with nothing added between them.
      if (i > 0) pieces[piece] += ',';
      json::write_string(pieces[piece], entries[i]->first);
      pieces[piece] += ':';
      // Each task appends only to its own pieces[piece], so no two tasks write the same string.
      json::Kind<GameTreeNode>::write(pieces[piece], entries[i]->second);
    }
  });

  // The shell carries every member except the nodes, so its text is the tree's text with an empty
  // node map.
  const GameTree shell{tree.root_id, {}, tree.bet_size_rules, tree.max_depth};
  const std::string around = json::to_text(shell);
  constexpr std::string_view kEmptyNodes = "\"nodes\":{}";
  const std::size_t at = around.find(kEmptyNodes);
  if (at == std::string::npos) {
    throw InvariantError("the tree's text has no nodes where its form puts them");
  }
  // Splitting just before the '}' of "nodes":{} puts the joined pieces between its braces.
  const std::size_t split = at + kEmptyNodes.size() - 1;  // before the closing brace
  std::size_t size = around.size();
  for (const std::string& piece : pieces) size += piece.size();
  std::string out;
  // The size is summed exactly beforehand, so the appends below never grow the buffer again.
  reserve_advised(out, size);
  out.append(around, 0, split);
  for (const std::string& piece : pieces) out += piece;
  out.append(around, split);
  return out;
}

Result<GameTree> parse_game_tree_json(std::string_view text) {
  return json::from_text<GameTree>(text);
}

}  // namespace veltraxin::domain
