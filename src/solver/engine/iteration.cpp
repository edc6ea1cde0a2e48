#include "solver/engine/iteration.h"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "solver/engine/regret.h"
#include "solver/engine/row_update.h"
#include "solver/engine/terminal_values.h"

namespace veltraxin::solver::engine {
namespace {

// The child of edge e: where its reach goes.
struct ChildSlot {
  float* reach[2] = {nullptr, nullptr};
  uint64_t node = kNone;
  uint64_t terminal = kNone;
  bool present() const { return node != kNone || terminal != kNone; }
};

ChildSlot child_slot(EngineTables& t, uint64_t edge) {
  ChildSlot slot;
  if (t.child_is_terminal[edge]) {
    const uint64_t term = t.terminal_slots[edge];
    if (term == kNone) return slot;
    slot.terminal = term;
    for (int s = 0; s < 2; ++s) slot.reach[s] = t.term_reach(s, term);
  } else {
    const uint64_t m = t.child_indices[edge];
    if (m == kNone) return slot;
    slot.node = m;
    for (int s = 0; s < 2; ++s) slot.reach[s] = t.reach(s, m);
  }
  return slot;
}

// Room for the values a node's children hand back, one block per visit,
// taken on entry and given back on exit. A task the pool runs while a thread
// waits inside a parallel loop runs to its end before the wait returns, so on
// each thread the blocks come and go last in, first out, and one stack per
// thread serves every walk. Its chunks never move: a waiting frame's block
// stays where it is while a later one takes a new chunk.
class ValueStack {
 public:
  struct Mark {
    size_t chunk = 0;
    size_t used = 0;
  };

  Mark mark() const { return {chunk_, used_}; }
  void reset(Mark m) {
    chunk_ = m.chunk;
    used_ = m.used;
  }

  double* take(size_t count) {
    while (chunk_ < chunks_.size() && used_ + count > chunks_[chunk_].size) {
      ++chunk_;
      used_ = 0;
    }
    if (chunk_ == chunks_.size()) {
      const size_t size = std::max(count, kChunkDoubles);
      chunks_.push_back(Chunk{std::make_unique<double[]>(size), size});
      used_ = 0;
    }
    double* block = chunks_[chunk_].data.get() + used_;
    used_ += count;
    return block;
  }

 private:
  static constexpr size_t kChunkDoubles = size_t{1} << 19;  // 4 MiB
  struct Chunk {
    std::unique_ptr<double[]> data;
    size_t size = 0;
  };
  std::vector<Chunk> chunks_;
  size_t chunk_ = 0;
  size_t used_ = 0;
};

ValueStack& value_stack() {
  thread_local ValueStack stack;
  return stack;
}

// One node's children's values: for action a, both sides' lists side by side.
class ChildValues {
 public:
  ChildValues(const EngineTables& t, uint64_t actions)
      : stack_(value_stack()),
        mark_(stack_.mark()),
        ip_count_(t.combo_count(kIp)),
        width_(t.combo_count(kIp) + t.combo_count(kOop)),
        data_(stack_.take(actions * width_)) {}
  ~ChildValues() { stack_.reset(mark_); }
  ChildValues(const ChildValues&) = delete;
  ChildValues& operator=(const ChildValues&) = delete;

  SideValues of(uint64_t action) const {
    double* base = data_ + action * width_;
    return {base, base + ip_count_};
  }

 private:
  ValueStack& stack_;
  ValueStack::Mark mark_;
  size_t ip_count_;
  size_t width_;
  double* data_;
};

void visit(EngineTables& t, const ChildSlot& slot, const SideValues& out) {
  if (slot.terminal != kNone) {
    evaluate_terminal(t, slot.terminal, out);
  } else {
    traverse_node(t, slot.node, out);
  }
}

// Runs body(a) for every action of node n, on the pool when the node allows it.
template <class Body>
void for_each_child(const EngineTables& t, uint64_t n, uint64_t actions, Body&& body) {
  if (t.node_parallel[n] && !t.node_shared[n] && actions > 1) {
    tbb::parallel_for(tbb::blocked_range<uint64_t>(0, actions, 1),
                      [&](const tbb::blocked_range<uint64_t>& range) {
                        for (uint64_t a = range.begin(); a != range.end(); ++a) body(a);
                      });
  } else {
    for (uint64_t a = 0; a < actions; ++a) body(a);
  }
}

// Scratch for combining children's values; used only after the children return,
// so nested visits on the same thread never see it half-filled. `zeros` stands
// in for the values of an action that leads nowhere or is pruned; it only grows
// and is never written.
struct CombineScratch {
  std::vector<const double*> action_values;
  std::vector<double> q;
  std::vector<double> zeros;
};

CombineScratch& combine_scratch() {
  thread_local CombineScratch scratch;
  return scratch;
}

void add_chance_child(const EngineTables& t, const SideValues& out, const SideValues& child,
                      double weight) {
  for (int s = 0; s < 2; ++s) {
    for (size_t i = 0; i < t.combo_count(s); ++i) out[s][i] += child[s][i] * weight;
  }
}

void traverse_chance_node(EngineTables& t, uint64_t n, const SideValues& out) {
  const uint64_t actions = t.node_action_counts[n];
  const uint64_t edge0 = t.edge_offsets[n];
  const float* parent_reach[2] = {t.reach(kIp, n), t.reach(kOop, n)};
  const double weight = t.chance_weights[n];
  const bool shared = t.node_shared[n];
  for (int s = 0; s < 2; ++s) std::fill(out[s], out[s] + t.combo_count(s), 0.0);
  const ChildValues children(t, actions);
  for_each_child(t, n, actions, [&](uint64_t a) {
    const uint8_t card = t.dealt_cards[edge0 + a];
    if (card == kNoCard) return;
    const ChildSlot slot = child_slot(t, edge0 + a);
    if (!slot.present()) return;
    for (int s = 0; s < 2; ++s) {
      const size_t count = t.combo_count(s);
      const uint8_t* blocked = t.sides[s].card_blockers[card].data();
      for (size_t i = 0; i < count; ++i) slot.reach[s][i] = blocked[i] ? 0.0f : parent_reach[s][i];
    }
    visit(t, slot, children.of(a));
    if (shared) add_chance_child(t, out, children.of(a), weight);
  });
  if (shared) return;
  for (uint64_t a = 0; a < actions; ++a) {
    if (t.dealt_cards[edge0 + a] == kNoCard) continue;
    const ChildSlot slot = child_slot(t, edge0 + a);
    if (slot.present()) add_chance_child(t, out, children.of(a), weight);
  }
}

bool action_pruned(const EngineTables& t, uint64_t edge) {
  return t.settings.pruning_enabled && edge < t.prune_flags.size() && t.prune_flags[edge] == 1;
}

// Regret matching on every row again, after the closing pass wrote the
// average strategy over the played one.
void restore_played_strategy(EngineTables& t) {
  for (uint64_t n = 0; n < t.node_count(); ++n) {
    const uint64_t actions = t.tables.action_counts[n];
    const uint64_t rows = t.tables.combo_counts[n];
    const uint64_t base = t.tables.node_offsets[n];
    for (uint64_t r = 0; r < rows; ++r) {
      regret_matching_row(t.tables.regrets.data() + base + r * actions,
                          static_cast<uint32_t>(actions),
                          t.tables.current_strategy.data() + base + r * actions);
    }
  }
  t.strategy_is_average = false;
}

// A node with a single action (a street checked down under an all-in call):
// its one child gets the acting side's reach times the row's strategy and the
// opponent's reach as it stands, and the node's values are the child's. The
// same arithmetic as the general update, without the child loop, the combine
// scratch and the per-action summing.
void update_single_action_node(EngineTables& t, uint64_t n, int acting, const ChildSlot& slot,
                               const SideValues& out) {
  const int opp = 1 - acting;
  const uint64_t rows = t.combo_count(acting);
  const uint64_t opp_count = t.combo_count(opp);
  const uint64_t base = t.tables.node_offsets[n];
  const float* own_reach = t.reach(acting, n);
  float* strategy = t.tables.current_strategy.data() + base;

  float* child_own = slot.reach[acting];
  for (uint64_t r = 0; r < rows; ++r) child_own[r] = strategy[r] * own_reach[r];
  if (slot.terminal == kNone) {
    const float* opp_reach = t.reach(opp, n);
    std::copy(opp_reach, opp_reach + opp_count, slot.reach[opp]);
  }
  const ChildValues child(t, 1);
  visit(t, slot, child.of(0));

  // 0.0 + v, as the general path sums into a zeroed row: a -0.0 value turns to 0.0 there too.
  const double* opp_child = child.of(0)[opp];
  for (uint64_t i = 0; i < opp_count; ++i) out[opp][i] = 0.0 + opp_child[i];

  const double* own_child = child.of(0)[acting];
  double q = 0.0;
  RowUpdate update{out[acting],
                   own_reach,
                   strategy,
                   t.tables.regrets.data() + base,
                   t.tables.strategy_sums.data() + base,
                   strategy,
                   &own_child,
                   &q,
                   1,
                   rows};
  update_rows(update, update_factors(t.settings, t.iteration + 1));
}

}  // namespace

void evaluate_terminal(EngineTables& t, uint64_t slot, const SideValues& out) {
  terminal_side_values<float>(t, slot, kOop, t.term_reach(kIp, slot), out[kOop]);
  terminal_side_values<float>(t, slot, kIp, t.term_reach(kOop, slot), out[kIp]);
  t.terminal_recorded[slot] = 1;
}

void update_decision_node(EngineTables& t, uint64_t n, uint8_t kind, const SideValues& out) {
  const int acting = kind == kKindIpActs ? kIp : kOop;
  const int opp = 1 - acting;
  const uint64_t rows = t.combo_count(acting);
  const uint64_t opp_count = t.combo_count(opp);
  const uint32_t actions = static_cast<uint32_t>(t.node_action_counts[n]);
  const uint64_t edge0 = t.edge_offsets[n];
  const uint64_t base = t.tables.node_offsets[n];
  if (t.tables.action_counts[n] != actions || t.tables.combo_counts[n] != rows) {
    throw InvariantError("node tables do not match node " + t.node_ids[n]);
  }
  if (actions == 1 && !action_pruned(t, edge0)) {
    const ChildSlot slot = child_slot(t, edge0);
    if (slot.present()) {
      update_single_action_node(t, n, acting, slot, out);
      return;
    }
  }

  // The strategy played here is regret matching on the regrets as they stand;
  // the node's last update left it in current_strategy.
  const float* own_reach = t.reach(acting, n);
  const float* opp_reach = t.reach(opp, n);
  const float* strategy = t.tables.current_strategy.data() + base;

  // Each action's child hands its values back in a block of its own, so a
  // child two actions share (visited once per action, one after the other)
  // leaves each visit's values for the combining below.
  const ChildValues children(t, actions);
  for_each_child(t, n, actions, [&](uint64_t a) {
    if (action_pruned(t, edge0 + a)) return;
    const ChildSlot slot = child_slot(t, edge0 + a);
    if (!slot.present()) return;
    float* child_own = slot.reach[acting];
    for (uint64_t r = 0; r < rows; ++r) child_own[r] = strategy[r * actions + a] * own_reach[r];
    // A terminal reads the opponent's reach from this node's slot.
    if (slot.terminal == kNone) std::copy(opp_reach, opp_reach + opp_count, slot.reach[opp]);
    visit(t, slot, children.of(a));
  });

  // Opponent values: the children's values summed in action order.
  double* opp_out = out[opp];
  std::fill(opp_out, opp_out + opp_count, 0.0);
  CombineScratch& scratch = combine_scratch();
  if (scratch.zeros.size() < rows) scratch.zeros.resize(rows, 0.0);
  scratch.action_values.assign(actions, scratch.zeros.data());
  scratch.q.resize(actions);
  for (uint32_t a = 0; a < actions; ++a) {
    if (action_pruned(t, edge0 + a)) continue;
    const ChildSlot slot = child_slot(t, edge0 + a);
    if (!slot.present()) continue;
    const SideValues child = children.of(a);
    scratch.action_values[a] = child[acting];
    for (uint64_t i = 0; i < opp_count; ++i) opp_out[i] += child[opp][i];
  }

  const UpdateFactors factors = update_factors(t.settings, t.iteration + 1);
  RowUpdate update{out[acting],
                   own_reach,
                   t.tables.current_strategy.data() + base,
                   t.tables.regrets.data() + base,
                   t.tables.strategy_sums.data() + base,
                   t.tables.current_strategy.data() + base,
                   scratch.action_values.data(),
                   scratch.q.data(),
                   actions,
                   rows};
  update_rows(update, factors);
}

void traverse_node(EngineTables& t, uint64_t n, const SideValues& out) {
  if (n >= t.node_count()) throw InvariantError("engine node index out of range");
  if (t.node_action_counts[n] == 0) {
    for (int s = 0; s < 2; ++s) std::fill(out[s], out[s] + t.combo_count(s), 0.0);
    return;
  }
  const uint8_t kind = t.node_kinds[n];
  if (kind == kKindChance) {
    traverse_chance_node(t, n, out);
  } else {
    update_decision_node(t, n, kind, out);
  }
}

void run_iteration(EngineTables& t) {
  if (t.strategy_is_average) restore_played_strategy(t);
  std::fill(t.terminal_recorded.begin(), t.terminal_recorded.end(), uint8_t{0});
  if (t.root_node != kNone) {
    for (int s = 0; s < 2; ++s) {
      float* reach = t.reach(s, t.root_node);
      for (size_t i = 0; i < t.combo_count(s); ++i) {
        reach[i] = static_cast<float>(t.sides[s].weight[i]);
      }
    }
    traverse_node(t, t.root_node, {t.root_values[kIp].data(), t.root_values[kOop].data()});
  }
  run_pruning_pass(t);
  ++t.iteration;
  run_pruning_reactivation(t);
}

}  // namespace veltraxin::solver::engine
