#pragma once
// The engine's flat, index-addressed tables: everything one CFR iteration, the
// exploitability walks and the outputs touch while they run. Built once by
// `initialize_solver` (engine.h) from the tree and the ranges; nothing here is
// allocated again while iterating.
//
// Sides are indexed by their player code: kIp = 0, kOop = 1. Every per-combo
// list exists once per side and is indexed by that side's combo index.
//
// Node n, row r (a combo of the side acting at n), action a lives at
//   node_offsets[n] + r * action_counts[n] + a
// in the three f32 tables: one node's block is row-major, one row per combo.

#include <array>
#include <cstdint>
#include <memory>
#include <new>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/result.h"

namespace veltraxin::solver::engine {

inline constexpr int kIp = 0;
inline constexpr int kOop = 1;
inline constexpr uint64_t kNone = ~uint64_t{0};
inline constexpr uint32_t kNoCombo = ~uint32_t{0};
inline constexpr uint8_t kNoCard = 255;
inline constexpr uint8_t kNoTerminalKind = 255;

// Node kinds: the acting player's code, or 2 for a chance node.
inline constexpr uint8_t kKindIpActs = 0;
inline constexpr uint8_t kKindOopActs = 1;
inline constexpr uint8_t kKindChance = 2;

// Terminal kinds by code; a fold kind names the player who did not fold.
inline constexpr uint8_t kTerminalFoldIp = 0;
inline constexpr uint8_t kTerminalFoldOop = 1;
inline constexpr uint8_t kTerminalShowdown = 2;
inline constexpr uint8_t kTerminalAllIn = 3;

// Leaves the entries a table grows by uninitialised, so that the table can be
// filled on all threads at once (fill_table): the first touch of each page of
// a table of hundreds of megabytes is the costly part, and one thread would
// pay it all.
template <class T>
struct UninitializedAllocator {
  using value_type = T;
  UninitializedAllocator() = default;
  template <class U>
  UninitializedAllocator(const UninitializedAllocator<U>&) noexcept {}
  T* allocate(std::size_t n) { return std::allocator<T>{}.allocate(n); }
  void deallocate(T* p, std::size_t n) noexcept { std::allocator<T>{}.deallocate(p, n); }
  template <class U>
  void construct(U* p) noexcept {
    ::new (static_cast<void*>(p)) U;
  }
  template <class U, class... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }
  friend bool operator==(const UninitializedAllocator&, const UninitializedAllocator&) {
    return true;
  }
};
template <class T>
using FlatTable = std::vector<T, UninitializedAllocator<T>>;

// Makes `table` `count` entries of `value`, written on all threads, its
// pages advised onto huge pages.
void fill_table(FlatTable<float>& table, std::size_t count, float value);

struct NodeTables {
  FlatTable<float> regrets;
  FlatTable<float> strategy_sums;
  FlatTable<float> current_strategy;
  std::vector<uint64_t> node_offsets{0};
  std::vector<uint32_t> action_counts;
  std::vector<uint32_t> combo_counts;
};

// Lays out the three f32 tables for the given per-node action and combo counts,
// all entries 0. The two lists must have one entry per node.
Result<NodeTables> build_node_table_layout(std::vector<uint32_t> action_counts,
                                           std::vector<uint32_t> combo_counts);

struct RowSlices {
  std::span<float> regrets;
  std::span<float> strategy_sums;
};

// The regret and strategy-sum row of (node, row). Throws InvariantError when the
// node or the row lies outside the tables.
RowSlices node_table_range(NodeTables& tables, uint64_t node, uint64_t row);

// One side's combos, flattened for the hot loops.
struct SideCombos {
  std::vector<double> weight;  // range weight, clamped to 1
  std::vector<uint8_t> card0;  // lower card index
  std::vector<uint8_t> card1;  // higher card index
  std::vector<uint64_t> mask;  // both cards as bits of a dead-card mask
  // Index of the combo with the same two cards in the other side's list, or kNoCombo.
  std::vector<uint32_t> same_in_other;
  // For each card index, 1 when the combo holds that card.
  std::array<std::vector<uint8_t>, 52> card_blockers;

  size_t size() const { return weight.size(); }
};

// One side's live combos on a board in strength order (weakest first), each
// list indexed by that position, so the terminal sweeps read them in a line
// instead of chasing indices. Built once with the board.
struct StrengthOrder {
  std::vector<uint32_t> combo;          // the side's combo index
  std::vector<uint8_t> card0;           // its lower card
  std::vector<uint8_t> card1;           // its higher card
  std::vector<uint32_t> same_in_other;  // the combo with the same cards on the other side
  // The other side's live combos at positions [0, weaker_end) hold strictly
  // weaker hands, those at [stronger_begin, size) strictly stronger ones.
  std::vector<uint32_t> weaker_end;
  std::vector<uint32_t> stronger_begin;
  std::vector<uint32_t> dead;  // the side's combos that touch the board

  size_t size() const { return combo.size(); }
};

// Hand values of both sides on one board, with the combos that do not touch
// the board sorted by value (weakest first) for the O(n + m) showdown sweep.
struct BoardEntry {
  std::string key;
  uint64_t mask = 0;
  std::array<std::vector<uint64_t>, 2> values;
  std::array<std::vector<uint32_t>, 2> sorted_live;
  std::array<StrengthOrder, 2> order;  // sorted_live laid out for the sweeps
};

// One terminal position of the tree (a terminal node, or a non-terminal node
// without actions, which pays nothing).
struct TerminalInfo {
  std::string id;
  uint8_t kind = kNoTerminalKind;
  uint32_t board = 0;
  // The chip stake of the terminal (payoff_stakes): h at a showdown, w at a fold.
  double chip_stake = 0.0;
  // What each side gets when it wins or loses here; chips (+stake, -stake) or
  // ICM utilities. Refreshed whenever the ICM context changes.
  std::array<double, 2> win{0.0, 0.0};
  std::array<double, 2> lose{0.0, 0.0};
  // Below a decision node the side that does not act there reaches the
  // terminal with its reach at that node: the terminal reads it from the
  // node's slot instead of keeping a copy. -1 when the parent is a chance node.
  int8_t inherited_side = -1;
  uint64_t parent = kNone;
};

// Update-rule settings copied out of the configuration at initialisation.
struct CfrSettings {
  uint8_t variant = 1;  // CfrVariant code
  bool linear_weighting = false;
  double dcfr_alpha = 1.0;
  double dcfr_gamma = 2.0;
  double positive_regret_discount = 0.0;
  double average_strategy_discount = 0.0;
  bool pruning_enabled = false;
  uint64_t pruning_min_iterations = 50;
  double pruning_regret_epsilon = 0.0001;
  uint64_t pruning_reactivate_every = 50;
};

struct EngineTables {
  std::array<SideCombos, 2> sides;
  CfrSettings settings;

  // Engine nodes (non-terminal nodes with at least one action), in engine order.
  std::vector<std::string> node_ids;
  std::vector<uint64_t> node_action_counts;
  std::vector<uint8_t> node_kinds;
  std::vector<uint8_t> node_depths;  // distance from the root in engine steps
  // 1 when a node's subtree is large enough to run its children on the pool.
  std::vector<uint8_t> node_parallel;
  // 1 when two of a node's actions lead to the same position (the tree builder
  // can record two all-in actions under one child): its children then run one
  // after another and each child's values are taken before the next visit.
  std::vector<uint8_t> node_shared;
  // What each child of a chance node counts for in the node's average (0 at
  // decision nodes); see `chance_child_weight`.
  std::vector<double> chance_weights;

  // Per action, flattened: edges of node n are [edge_offsets[n], edge_offsets[n + 1]).
  std::vector<uint64_t> edge_offsets{0};
  std::vector<uint64_t> child_indices;  // engine node index, or kNone
  std::vector<uint8_t> child_is_terminal;
  std::vector<uint64_t> terminal_slots;  // terminal index, or kNone
  std::vector<uint8_t> dealt_cards;      // card index dealt by a runout action, or kNoCard

  // The strategy an iteration plays at a row is regret matching on its
  // regrets as they stand, which is what current_strategy holds between
  // iterations; finalize_solve_tables replaces it by the average strategy and
  // sets this flag, and an iteration after that first matches the regrets again.
  NodeTables tables;
  bool strategy_is_average = false;

  // Reach into every engine node and terminal, per side: entry
  // [n * combo_count + i]. The values positions return live only along the
  // walk, in room each node takes for its children (see iteration.cpp); the
  // root's, which the last iteration leaves, are kept here.
  std::array<FlatTable<float>, 2> node_reach;
  std::array<std::vector<double>, 2> root_values;
  std::vector<TerminalInfo> terminals;
  std::array<FlatTable<float>, 2> terminal_reach;
  std::vector<uint8_t> terminal_recorded;  // 1 when the last iteration reached it

  std::vector<BoardEntry> boards;  // entry 0 is the spot board
  std::unordered_map<std::string, uint32_t> board_index;

  // Root: an engine node, or a terminal, or neither.
  uint64_t root_node = kNone;
  uint64_t root_terminal = kNone;
  uint8_t max_depth = 0;

  std::vector<uint8_t> prune_flags;      // per edge; empty when pruning is off
  std::vector<uint64_t> prune_counters;  // per edge
  uint64_t iteration = 0;
  uint32_t pruned_actions_count = 0;
  uint32_t reactivated_actions_count = 0;

  size_t node_count() const { return node_ids.size(); }
  size_t combo_count(int side) const { return sides[side].size(); }
  int acting_side(uint64_t node) const { return node_kinds[node] == kKindIpActs ? kIp : kOop; }
  float* reach(int side, uint64_t node) {
    return node_reach[side].data() + node * sides[side].size();
  }
  // Where the reach of `side` into a terminal lives: its own slot, or the
  // parent decision node's slot for the side that does not act there.
  float* term_reach(int side, uint64_t terminal) {
    const TerminalInfo& info = terminals[terminal];
    if (info.inherited_side == side) return reach(side, info.parent);
    return terminal_reach[side].data() + terminal * sides[side].size();
  }
  const float* term_reach(int side, uint64_t terminal) const {
    return const_cast<EngineTables*>(this)->term_reach(side, terminal);
  }
};

// The weight of each child of a chance node that deals `dealt` of the `legal`
// cards not on its board. Two live hands block four of the legal cards and
// already get no reach under them, so of a full fan-out only legal - 4 children
// count for any pair: each counts 1/(legal - 4), the exact chance of its card.
// A fan-out cut to `dealt` cards scales that by legal/dealt, the same estimate
// on average over the sampled cards.
double chance_child_weight(uint64_t dealt, uint64_t legal);

// Sum of every strategy-sum entry of the nodes [first, last), added to `start`.
double sum_average_strategy(const EngineTables& tables, uint64_t first, uint64_t last,
                            double start);

}  // namespace veltraxin::solver::engine
