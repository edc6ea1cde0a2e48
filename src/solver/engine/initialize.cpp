// Turns a tree and two ranges into the engine's flat tables.
#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <algorithm>
#include <map>
#include <numeric>
#include <string>

#include "core/huge_pages.h"
#include "core/log.h"
#include "solver/engine/solver_engine.h"
#include "solver/engine/terminal_payoff.h"
#include "solver/evaluator.h"

namespace veltraxin::solver::engine {
namespace {

// Log target for the initialisation messages.
constexpr const char* kEngineTarget = "veltraxin_lib::solver::engine";

// Subtrees with at least this many positions (engine nodes and terminals) run
// their children on the pool; below it the task overhead outweighs the work.
constexpr uint64_t kParallelSubtreePositions = 48;

using domain::ActionKind;
using domain::GameTree;
using domain::GameTreeNode;

// Only positions with actions get engine numbers and tables; terminals and action-less nodes
// become terminal slots on their parent's edge.
bool is_engine_node(const GameTreeNode& node) {
  return !node.is_terminal && !node.actions.empty();
}

// A node offering any runout action is a chance node, whatever its active player.
uint8_t engine_node_kind(const GameTreeNode& node) {
  if (node.has_runout_action()) return kKindChance;
  return node.active_player == domain::PlayerSide::IP ? kKindIpActs : kKindOopActs;
}

// The child id an action leads to, or null when the node records none.
const std::string* child_id_of(const GameTreeNode& node, const domain::Action& action) {
  const auto it = node.children.find(domain::action_key(action));
  return it == node.children.end() ? nullptr : &it->second;
}

uint64_t combo_mask(const domain::Combo& combo) {
  return domain::card_bit(combo.first) | domain::card_bit(combo.second);
}

// Lays one side's combos out as parallel columns in range order. card_blockers holds, for each
// card index, one flag per combo telling whether that combo holds the card. same_in_other starts
// at kNoCombo and is filled by link_same_combos.
SideCombos flatten_side(const std::vector<EngineCombo>& combos) {
  SideCombos side;
  const size_t n = combos.size();
  side.weight.reserve(n);
  for (auto& blockers : side.card_blockers) blockers.assign(n, 0);
  for (size_t i = 0; i < n; ++i) {
    const EngineCombo& c = combos[i];
    const auto a = static_cast<uint8_t>(domain::card_index(c.cards.first));
    const auto b = static_cast<uint8_t>(domain::card_index(c.cards.second));
    side.weight.push_back(c.weight);
    side.card0.push_back(a);
    side.card1.push_back(b);
    side.mask.push_back(combo_mask(c.cards));
    side.card_blockers[a][i] = 1;
    side.card_blockers[b][i] = 1;
  }
  side.same_in_other.assign(n, kNoCombo);
  return side;
}

// Pairs each OOP combo with the IP combo holding the same two cards, in both directions; e.g. AsKs
// at OOP position 3 and IP position 7 get 7 and 3. Combos with no match keep kNoCombo, and a
// repeated IP mask keeps its first position.
void link_same_combos(std::array<SideCombos, 2>& sides) {
  std::unordered_map<uint64_t, uint32_t> ip_by_mask;
  for (size_t j = 0; j < sides[kIp].size(); ++j) {
    ip_by_mask.emplace(sides[kIp].mask[j], static_cast<uint32_t>(j));
  }
  for (size_t i = 0; i < sides[kOop].size(); ++i) {
    const auto it = ip_by_mask.find(sides[kOop].mask[i]);
    if (it == ip_by_mask.end()) continue;
    sides[kOop].same_in_other[i] = it->second;
    sides[kIp].same_in_other[it->second] = static_cast<uint32_t>(i);
  }
}

// The sweeps' view of one side's sorted live combos; sorted_live of both
// sides must be in place.
void lay_out_strength_order(const std::array<SideCombos, 2>& sides, BoardEntry& entry, int s) {
  const SideCombos& side = sides[s];
  const auto& live = entry.sorted_live[s];
  const auto& opp_live = entry.sorted_live[1 - s];
  const auto& own_values = entry.values[s];
  const auto& opp_values = entry.values[1 - s];
  StrengthOrder& order = entry.order[s];
  // Each of this side's live combos is taken in ascending strength. weaker_end counts the
  // opponent's live combos strictly weaker, and stronger_begin is the position of the first
  // strictly stronger one, so ties lie between them; against opponent values 1, 3, 3, 5 a value of
  // 3 gives 1 and 3. Both searches need opp_live sorted by value.
  for (uint32_t i : live) {
    order.combo.push_back(i);
    order.card0.push_back(side.card0[i]);
    order.card1.push_back(side.card1[i]);
    order.same_in_other.push_back(side.same_in_other[i]);
    const uint64_t v = own_values[i];
    const auto weaker = std::partition_point(opp_live.begin(), opp_live.end(),
                                             [&](uint32_t j) { return opp_values[j] < v; });
    const auto stronger = std::partition_point(opp_live.begin(), opp_live.end(),
                                               [&](uint32_t j) { return opp_values[j] <= v; });
    order.weaker_end.push_back(static_cast<uint32_t>(weaker - opp_live.begin()));
    order.stronger_begin.push_back(static_cast<uint32_t>(stronger - opp_live.begin()));
  }
  // dead lists this side's board-blocked combos, in range order.
  for (uint32_t i = 0; i < side.size(); ++i) {
    if ((side.mask[i] & entry.mask) != 0) order.dead.push_back(i);
  }
}

// Ranks both ranges on one board and sorts each side's unblocked combos by rank; invalid cards add
// nothing to the board mask. The stable sort keeps range order among equal ranks, so layouts
// repeat run after run. Both sides are sorted before either strength order is laid out, since each
// reads the other's.
BoardEntry make_board_entry(const SolverEngine& engine, std::span<const domain::Card> cards) {
  BoardEntry entry;
  entry.key = domain::board_cache_key(cards);
  for (const domain::Card& card : cards) {
    if (domain::is_valid_card(card)) entry.mask |= domain::card_bit(card);
  }
  entry.values[kOop] = compute_combo_hand_values(engine.oop_combos, cards);
  entry.values[kIp] = compute_combo_hand_values(engine.ip_combos, cards);
  for (int s = 0; s < 2; ++s) {
    const SideCombos& side = engine.flat.sides[s];
    auto& live = entry.sorted_live[s];
    for (uint32_t i = 0; i < side.size(); ++i) {
      if ((side.mask[i] & entry.mask) == 0) live.push_back(i);
    }
    const auto& values = entry.values[s];
    std::stable_sort(live.begin(), live.end(),
                     [&](uint32_t a, uint32_t b) { return values[a] < values[b]; });
  }
  for (int s = 0; s < 2; ++s) lay_out_strength_order(engine.flat.sides, entry, s);
  return entry;
}

// Uses the node's own board when it records one, otherwise the spot board.
std::span<const domain::Card> board_of(const SolverEngine& engine, const GameTreeNode& node) {
  if (node.board) return node.board->cards;
  return engine.config.spot.board.cards;
}

// Engine nodes reachable from the root in depth-first preorder (actions in
// order), then the unreachable ones by id, so numbering does not depend on
// the node map's hashing.
std::vector<const GameTreeNode*> order_engine_nodes(const GameTree& tree) {
  std::vector<const GameTreeNode*> order;
  std::unordered_map<const GameTreeNode*, bool> seen;
  std::vector<const GameTreeNode*> stack;
  if (const GameTreeNode* root = tree.find(tree.root_id); root && is_engine_node(*root)) {
    stack.push_back(root);
  }
  while (!stack.empty()) {
    const GameTreeNode* node = stack.back();
    stack.pop_back();
    // A node pushed by two parents before its first visit is skipped the second time it comes off
    // the stack.
    if (!seen.emplace(node, true).second) continue;
    order.push_back(node);
    // Children are pushed in reverse so the first action's child is popped, and numbered, first.
    for (auto it = node->actions.rbegin(); it != node->actions.rend(); ++it) {
      const std::string* child_id = child_id_of(*node, *it);
      if (!child_id) continue;
      const GameTreeNode* child = tree.find(*child_id);
      if (child && is_engine_node(*child) && !seen.count(child)) stack.push_back(child);
    }
  }
  std::vector<const GameTreeNode*> rest;
  for (const auto& [id, node] : tree.nodes) {
    if (is_engine_node(node) && !seen.count(&node)) rest.push_back(&node);
  }
  std::sort(rest.begin(), rest.end(),
            [](const GameTreeNode* a, const GameTreeNode* b) { return a->id < b->id; });
  order.insert(order.end(), rest.begin(), rest.end());
  return order;
}

// Works in two passes. The first numbers every engine node, so the second can turn child ids into
// indices, including edges to nodes numbered later. Edges are stored flat, node after node, in
// action order.
void build_edges(SolverEngine& engine, const std::vector<const GameTreeNode*>& order) {
  EngineTables& t = engine.flat;
  const GameTree& tree = engine.config.tree;
  for (const GameTreeNode* node : order) {
    const uint64_t n = t.node_ids.size();
    t.node_ids.push_back(node->id);
    engine.node_index.emplace(node->id, n);
    t.node_action_counts.push_back(node->actions.size());
    t.node_kinds.push_back(engine_node_kind(*node));
    double weight = 0.0;
    if (engine_node_kind(*node) == kKindChance) {
      const size_t board_cards = board_of(engine, *node).size();
      // The chance weight takes the number of runout actions and of undealt cards; e.g. a
      // four-card board leaves 48. A board of 52 or more cards counts 0 remaining.
      weight = chance_child_weight(node->actions.size(), board_cards >= 52 ? 0 : 52 - board_cards);
    }
    t.chance_weights.push_back(weight);
  }
  for (const GameTreeNode* node : order) {
    const bool chance = engine_node_kind(*node) == kKindChance;
    for (const domain::Action& action : node->actions) {
      uint8_t dealt = kNoCard;
      // Only a runout-card action of a chance node with an amount under 52 records a dealt card;
      // every other edge gets kNoCard.
      if (chance && action.kind == ActionKind::RunoutCard && action.amount && *action.amount < 52) {
        dealt = static_cast<uint8_t>(*action.amount);
      }
      t.dealt_cards.push_back(dealt);
      uint64_t child_index = kNone;
      uint64_t terminal = kNone;
      const std::string* child_id = child_id_of(*node, action);
      const GameTreeNode* child = child_id ? tree.find(*child_id) : nullptr;
      // A child that is not an engine node (a terminal, or a node left without actions) takes a
      // terminal slot, shared by id among all edges that lead to it.
      if (child && is_engine_node(*child)) {
        child_index = engine.node_index.at(child->id);
      } else if (child) {
        auto [it, inserted] = engine.terminal_index.emplace(child->id, t.terminals.size());
        if (inserted) {
          // The first parent in engine order is the one the walk reaches (a
          // reachable position hangs under one node; reachable nodes come first).
          TerminalInfo info;
          info.id = child->id;
          // A terminal reached from a chance node gets no parent or inherited side.
          if (!chance) {
            info.parent = engine.node_index.at(node->id);
            info.inherited_side =
                static_cast<int8_t>(engine_node_kind(*node) == kKindIpActs ? kOop : kIp);
          }
          t.terminals.push_back(std::move(info));
        }
        terminal = it->second;
      }
      t.child_indices.push_back(child_index);
      // Missing children (no id, or an id not in the tree) also count as terminal edges, with no
      // terminal slot.
      t.child_is_terminal.push_back(child_index == kNone ? 1 : 0);
      t.terminal_slots.push_back(terminal);
    }
    // Closing offset of this node's edge range; node n's edges run from edge_offsets[n] to
    // edge_offsets[n + 1].
    t.edge_offsets.push_back(t.child_indices.size());
  }
}

void build_node_tables(SolverEngine& engine) {
  EngineTables& t = engine.flat;
  std::vector<uint32_t> action_counts;
  std::vector<uint32_t> combo_counts;
  for (uint64_t n = 0; n < t.node_count(); ++n) {
    // Chance nodes carry no strategy, so they get zero actions and zero combos and take no table
    // space.
    if (t.node_kinds[n] == kKindChance) {
      action_counts.push_back(0);
      combo_counts.push_back(0);
    } else {
      action_counts.push_back(static_cast<uint32_t>(t.node_action_counts[n]));
      combo_counts.push_back(static_cast<uint32_t>(t.combo_count(t.acting_side(n))));
    }
  }
  // A layout the counts cannot fit is an invariant failure.
  auto layout = build_node_table_layout(std::move(action_counts), std::move(combo_counts));
  if (!layout.ok()) throw InvariantError(layout.error().message);
  t.tables = std::move(layout).value();
  tbb::parallel_for(tbb::blocked_range<uint64_t>(0, t.node_count()),
                    [&](const tbb::blocked_range<uint64_t>& nodes) {
                      for (uint64_t n = nodes.begin(); n < nodes.end(); ++n) {
                        const uint64_t actions = t.tables.action_counts[n];
                        // Nodes whose acting side has no combos are skipped. Every other node
                        // starts at the uniform strategy, e.g. 1/3 per action with three actions.
                        if (actions == 0 || t.tables.combo_counts[n] == 0) continue;
                        const float uniform = 1.0f / static_cast<float>(actions);
                        std::fill(t.tables.current_strategy.begin() + t.tables.node_offsets[n],
                                  t.tables.current_strategy.begin() + t.tables.node_offsets[n + 1],
                                  uniform);
                      }
                    });
  for (int s = 0; s < 2; ++s) {
    const size_t count = t.combo_count(s);
    // Reach tables hold one float per node and combo, and per terminal and combo, all zero until
    // the root reach is written.
    fill_table(t.node_reach[s], t.node_count() * count, 0.0f);
    t.root_values[s].assign(count, 0.0);
    fill_table(t.terminal_reach[s], t.terminals.size() * count, 0.0f);
  }
  t.terminal_recorded.assign(t.terminals.size(), 0);
}

void build_board_cache(SolverEngine& engine) {
  EngineTables& t = engine.flat;
  t.boards.clear();
  t.board_index.clear();
  // The spot board first, then every other board a terminal carries, in
  // terminal id order; each board's entry is independent of the others and
  // built on the pool.
  std::vector<std::span<const domain::Card>> cards{engine.config.spot.board.cards};
  // The spot board takes entry 0, which lookup_board_entry also falls back to for unknown boards.
  t.board_index.emplace(domain::board_cache_key(cards[0]), 0);
  std::vector<const GameTreeNode*> boarded;
  for (const auto& [id, node] : engine.config.tree.nodes) {
    if (node.is_terminal && node.board) boarded.push_back(&node);
  }
  std::sort(boarded.begin(), boarded.end(),
            [](const GameTreeNode* a, const GameTreeNode* b) { return a->id < b->id; });
  for (const GameTreeNode* node : boarded) {
    const std::string key = domain::board_cache_key(node->board->cards);
    // Boards are deduplicated by cache key, so terminals on the same cards share one entry.
    if (t.board_index.count(key)) continue;
    t.board_index.emplace(key, static_cast<uint32_t>(cards.size()));
    cards.push_back(node->board->cards);
  }
  t.boards.resize(cards.size());
  // A grain of 1 makes each board its own task, since one entry ranks every combo of both ranges.
  tbb::parallel_for(tbb::blocked_range<size_t>(0, cards.size(), 1),
                    [&](const tbb::blocked_range<size_t>& range) {
                      for (size_t b = range.begin(); b != range.end(); ++b) {
                        t.boards[b] = make_board_entry(engine, cards[b]);
                      }
                    });
}

void describe_terminals(SolverEngine& engine) {
  EngineTables& t = engine.flat;
  const domain::SpotConfig& spot = engine.config.spot;
  for (TerminalInfo& info : t.terminals) {
    // Every terminal id came from a node found in the tree in build_edges, so this lookup finds a
    // node.
    const GameTreeNode& node = *engine.config.tree.find(info.id);
    const auto key = domain::board_cache_key(board_of(engine, node));
    if (const auto it = t.board_index.find(key); it != t.board_index.end()) {
      info.board = it->second;
    } else {
      // Not a terminal (a node left without actions): it pays nothing, but its
      // board must still be a real one for the compatibility tests.
      info.board = static_cast<uint32_t>(t.boards.size());
      t.board_index.emplace(key, info.board);
      t.boards.push_back(make_board_entry(engine, board_of(engine, node)));
    }
    // Action-less nodes, and terminals without a kind, keep the default kind and stake.
    if (!node.is_terminal || !node.terminal_kind) continue;
    info.kind = static_cast<uint8_t>(*node.terminal_kind);
    const uint64_t oop = node.stack_of(domain::PlayerSide::OOP);
    const uint64_t ip = node.stack_of(domain::PlayerSide::IP);
    // Fold terminals use the fold stake; all others use the showdown stake, which applies the
    // spot's rake percentage and cap.
    info.chip_stake = (info.kind == kTerminalFoldIp || info.kind == kTerminalFoldOop)
                          ? fold_stake(node.pot, oop, ip)
                          : showdown_stake(node.pot, oop, ip, spot.rake_pct, spot.rake_cap);
  }
}

// Positions below each node (engine nodes and terminals), counted bottom-up
// over the engine order, which lists every parent before its children.
void mark_parallel_nodes(EngineTables& t) {
  const uint64_t n_nodes = t.node_count();
  // Each node starts by counting itself.
  std::vector<uint64_t> positions(n_nodes, 1);
  t.node_parallel.assign(n_nodes, 0);
  t.node_shared.assign(n_nodes, 0);
  // Walks nodes from last to first, so every engine child's count is final before its parent adds
  // it.
  for (uint64_t n = n_nodes; n-- > 0;) {
    std::vector<uint64_t> targets;
    for (uint64_t e = t.edge_offsets[n]; e < t.edge_offsets[n + 1]; ++e) {
      if (t.child_indices[e] != kNone) {
        // A child reached by two edges is added twice.
        positions[n] += positions[t.child_indices[e]];
        targets.push_back(t.child_indices[e]);
      } else if (t.terminal_slots[e] != kNone) {
        positions[n] += 1;
        // Terminals are numbered after the nodes in one id space, so a node reaching the same
        // terminal twice is caught too.
        targets.push_back(n_nodes + t.terminal_slots[e]);
      }
    }
    std::sort(targets.begin(), targets.end());
    // node_shared marks a node with two edges to the same child or terminal, found as adjacent
    // equal ids after the sort.
    t.node_shared[n] = std::adjacent_find(targets.begin(), targets.end()) != targets.end();
    // For example, two engine children of 10 positions each plus one terminal give 1 + 10 + 10 + 1
    // = 22, below the threshold of 48.
    t.node_parallel[n] = positions[n] >= kParallelSubtreePositions;
  }
}

// Depths follow only edges to higher-numbered nodes, in numbering order, so a parent's depth is
// set before its children read it; depths stop at 255 to fit a byte.
void compute_depths(EngineTables& t) {
  t.node_depths.assign(t.node_count(), 0);
  t.max_depth = 0;
  for (uint64_t n = 0; n < t.node_count(); ++n) {
    for (uint64_t e = t.edge_offsets[n]; e < t.edge_offsets[n + 1]; ++e) {
      const uint64_t m = t.child_indices[e];
      if (m == kNone || m <= n) continue;
      t.node_depths[m] = static_cast<uint8_t>(std::min<int>(t.node_depths[n] + 1, 255));
      t.max_depth = std::max(t.max_depth, t.node_depths[m]);
    }
  }
}

}  // namespace

std::unique_ptr<SolverEngine> new_solver_engine(SolveConfig config) {
  return new_solver_engine(std::make_shared<const SolveConfig>(std::move(config)));
}

std::unique_ptr<SolverEngine> new_solver_engine(std::shared_ptr<const SolveConfig> config) {
  return std::make_unique<SolverEngine>(std::move(config));
}

// Drops keys with weight 0, negative or NaN, keys that do not parse and keys naming one card
// twice. Weights are capped at 1, and combos are sorted by their two card indices so the order
// does not depend on the range map.
std::vector<EngineCombo> collect_weighted_combos(const domain::PlayerRange& range) {
  std::vector<EngineCombo> combos;
  for (const auto& [key, weight] : range.combos) {
    if (!(weight > 0.0)) continue;
    const auto combo = domain::parse_combo_key(key);
    // A key naming one card twice is no hand a player can hold.
    if (!combo || combo->first == combo->second) continue;
    combos.push_back(EngineCombo{std::min(weight, 1.0), *combo});
  }
  std::sort(combos.begin(), combos.end(), [](const EngineCombo& a, const EngineCombo& b) {
    const auto ka =
        std::pair(domain::card_index(a.cards.first), domain::card_index(a.cards.second));
    const auto kb =
        std::pair(domain::card_index(b.cards.first), domain::card_index(b.cards.second));
    return ka < kb;
  });
  return combos;
}

std::vector<uint64_t> compute_combo_hand_values(const std::vector<EngineCombo>& combos,
                                                std::span<const domain::Card> board) {
  std::vector<uint64_t> values;
  values.reserve(combos.size());
  for (const EngineCombo& combo : combos) values.push_back(evaluate_hand_rank(combo.cards, board));
  return values;
}

// Returns the cached rank columns of both ranges for a board; a board with no entry gets the spot
// board's ranks. Throws if called before the cache is built.
std::pair<const std::vector<uint64_t>*, const std::vector<uint64_t>*> lookup_board_entry(
    const SolverEngine& engine, std::span<const domain::Card> board) {
  const EngineTables& t = engine.flat;
  if (t.boards.empty()) throw InvariantError("board cache used before initialisation");
  const auto it = t.board_index.find(domain::board_cache_key(board));
  const BoardEntry& entry = it == t.board_index.end() ? t.boards[0] : t.boards[it->second];
  return {&entry.values[kOop], &entry.values[kIp]};
}

Status check_engine_tree(const GameTree& tree) {
  VX_CHECK(domain::check_tree_structure(tree));
  // Walk the engine's edges (actions through `children`) from the root with an
  // explicit stack: each position must hang under one parent, and no line may
  // be deeper than the walks can recurse.
  struct Visit {
    const GameTreeNode* node;
    size_t depth;
  };
  std::unordered_map<const GameTreeNode*, const GameTreeNode*> parent_of;
  std::vector<Visit> stack;
  const GameTreeNode* root = tree.find(tree.root_id);
  // A missing root passes: there is nothing to walk.
  if (!root) return {};
  parent_of.emplace(root, nullptr);
  stack.push_back({root, 0});
  while (!stack.empty()) {
    const Visit visit = stack.back();
    stack.pop_back();
    // Terminals are recorded with their parent but not expanded.
    if (!is_engine_node(*visit.node)) continue;
    if (visit.depth >= kMaxEngineDepth) {
      return make_error("Invalid tree: node `" + visit.node->id + "` lies more than " +
                        std::to_string(kMaxEngineDepth) + " levels below the root");
    }
    for (const domain::Action& action : visit.node->actions) {
      const std::string* child_id = child_id_of(*visit.node, action);
      if (!child_id) continue;
      const GameTreeNode* child = tree.find(*child_id);
      if (!child) continue;  // check_tree_structure has refused dangling ids already
      // Terminals go through the parent check too, so a terminal shared by two nodes is refused.
      const auto [it, inserted] = parent_of.emplace(child, visit.node);
      if (!inserted) {
        if (it->second != visit.node) {
          return make_error("Invalid tree: node `" + child->id +
                            "` hangs under more than one node");
        }
        continue;  // a second action of the same parent; its subtree is already queued
      }
      stack.push_back({child, visit.depth + 1});
    }
  }
  return {};
}

void initialize_solver(SolverEngine& engine) {
  // Initialisation fills tables it expects to be empty, so a second call is refused.
  if (engine.initialized) throw InvariantError("initialize_solver called twice on one engine");
  // An empty tree skips the checks and yields an engine with no nodes.
  if (!engine.config.tree.nodes.empty()) {
    if (const Status status = check_engine_tree(engine.config.tree); !status.ok()) {
      throw InvariantError(status.error().message);
    }
  }
  EngineTables& t = engine.flat;
  const SolveConfig& config = engine.config;

  // The steps run in dependency order: combos before their flat sides, and sides before the node
  // tables sized by combo count. Edges come before depths and subtree marks, and tables before the
  // root reach. Sides come before the board cache, and the cache before terminals look up their
  // boards.
  engine.oop_combos = collect_weighted_combos(config.ranges[domain::kOopRangeSlot]);
  engine.ip_combos = collect_weighted_combos(config.ranges[domain::kIpRangeSlot]);
  // Labels map back to combo positions; a repeated label keeps the first position.
  for (uint64_t i = 0; i < engine.oop_combos.size(); ++i) {
    engine.oop_combo_index.emplace(domain::format_card_pair_label(engine.oop_combos[i].cards), i);
  }
  for (uint64_t i = 0; i < engine.ip_combos.size(); ++i) {
    engine.ip_combo_index.emplace(domain::format_card_pair_label(engine.ip_combos[i].cards), i);
  }
  t.sides[kOop] = flatten_side(engine.oop_combos);
  t.sides[kIp] = flatten_side(engine.ip_combos);
  link_same_combos(t.sides);

  t.settings.variant = static_cast<uint8_t>(config.cfr_variant);
  t.settings.linear_weighting = config.linear_weighting;
  const DcfrExponents exponents = dcfr_exponents(config);
  t.settings.dcfr_alpha = exponents.alpha;
  t.settings.dcfr_gamma = exponents.gamma;
  t.settings.positive_regret_discount = config.positive_regret_discount;
  t.settings.average_strategy_discount = config.average_strategy_discount;
  t.settings.pruning_enabled = config.pruning_enabled;
  t.settings.pruning_min_iterations = config.pruning_min_iterations;
  t.settings.pruning_regret_epsilon = config.pruning_regret_epsilon;
  t.settings.pruning_reactivate_every = config.pruning_reactivate_every;

  build_edges(engine, order_engine_nodes(config.tree));
  build_node_tables(engine);
  compute_depths(t);
  mark_parallel_nodes(t);

  if (const auto it = engine.node_index.find(config.tree.root_id); it != engine.node_index.end()) {
    t.root_node = it->second;
    // Each combo's root reach is its range weight. With no root among the engine nodes, every
    // reach stays 0 and root_node keeps its default.
    for (int s = 0; s < 2; ++s) {
      float* reach = t.reach(s, t.root_node);
      for (size_t i = 0; i < t.combo_count(s); ++i)
        reach[i] = static_cast<float>(t.sides[s].weight[i]);
    }
  }

  build_board_cache(engine);
  // Counted before describe_terminals may add boards for action-less nodes, so the log reports
  // only the boards cached up front.
  const size_t cached_boards = t.boards.size();
  describe_terminals(engine);

  const auto chance =
      static_cast<uint64_t>(std::count(t.node_kinds.begin(), t.node_kinds.end(), kKindChance));
  VX_INFO(kEngineTarget,
          "Solver initialized: {} decision + {} chance nodes, {} OOP combos, {} IP combos, {} "
          "board ranks cached",
          t.node_count() - chance, chance, engine.oop_combos.size(), engine.ip_combos.size(),
          cached_boards);

  if (config.pruning_enabled) {
    // One prune flag and one counter per edge.
    t.prune_flags.assign(t.child_indices.size(), 0);
    t.prune_counters.assign(t.child_indices.size(), 0);
    VX_INFO(kEngineTarget, "Pruning enabled: min_iter={} epsilon={} reactivate_every={}",
            config.pruning_min_iterations, config.pruning_regret_epsilon,
            config.pruning_reactivate_every);
  }
  engine.initialized = true;
  // Payoffs are marked stale and rebuilt last, once every terminal has its board and stake.
  engine.payoffs_ready = false;
  refresh_terminal_payoffs(engine);
}

}  // namespace veltraxin::solver::engine
