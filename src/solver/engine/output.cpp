#include "solver/engine/output.h"

#include <tbb/enumerable_thread_specific.h>
#include <tbb/parallel_for.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <numeric>

#include "core/huge_pages.h"
#include "json/writer.h"

#include "solver/engine/terminal_values.h"

namespace veltraxin::solver::engine {
namespace {

// The opponent reach compatible with each live combo of `side` (no shared
// card, nothing on the board) and how many such opponent combos have reach:
// the count decides whether a combo gets an entry, free of rounding.
void compatible_reach(const EngineTables& t, const BoardEntry& board, int side,
                      const float* opp_reach, std::vector<double>& weight,
                      std::vector<int64_t>& count) {
  const int opp = 1 - side;
  const SideCombos& mine = t.sides[side];
  const SideCombos& theirs = t.sides[opp];
  weight.assign(mine.size(), 0.0);
  count.assign(mine.size(), 0);
  double total = 0.0;
  int64_t total_count = 0;
  std::array<double, 52> card_weight{};
  std::array<int64_t, 52> card_count{};
  for (uint32_t j : board.sorted_live[opp]) {
    if (!(opp_reach[j] > 0.0f)) continue;
    const double r = opp_reach[j];
    total += r;
    ++total_count;
    for (uint8_t c : {theirs.card0[j], theirs.card1[j]}) {
      card_weight[c] += r;
      ++card_count[c];
    }
  }
  for (uint32_t i : board.sorted_live[side]) {
    double w = total - card_weight[mine.card0[i]] - card_weight[mine.card1[i]];
    int64_t n = total_count - card_count[mine.card0[i]] - card_count[mine.card1[i]];
    const uint32_t same = mine.same_in_other[i];
    if (same != kNoCombo && opp_reach[same] > 0.0f) {
      w += opp_reach[same];
      ++n;
    }
    weight[i] = w;
    count[i] = n;
  }
}

struct EvScratch {
  std::vector<double> weight;
  std::vector<int64_t> count;
  std::vector<double> value;
};

}  // namespace

void insert_ev_entry(EVMap& map, const std::string& node_id, const std::string& combo_key,
                     double value) {
  map.data[node_id][combo_key] = value;
}

StrategyMap build_strategy_map(const SolverEngine& engine) {
  StrategyMap map;
  const EngineTables& t = engine.flat;
  for (uint64_t n = 0; n < t.node_count(); ++n) {
    if (t.node_kinds[n] == kKindChance) continue;
    const auto& combos = engine.combos(t.acting_side(n));
    const uint64_t actions = t.node_action_counts[n];
    const uint64_t base = t.tables.node_offsets[n];
    for (uint64_t r = 0; r < combos.size(); ++r) {
      auto& row = map.data[t.node_ids[n] + ":" + domain::format_card_pair_label(combos[r].cards)];
      for (uint64_t a = 0; a < actions; ++a) {
        row[a] = static_cast<double>(t.tables.current_strategy[base + r * actions + a]);
      }
    }
  }
  return map;
}

namespace {

// Every EV entry of terminal `slot` in the order build_ev_map inserts them
// (OOP combos first, then IP), as emit(side, combo, value); nothing for a
// terminal without a kind or one the last iteration did not reach.
template <class Emit>
void for_each_ev_entry(const EngineTables& t, uint64_t slot, EvScratch& scratch, Emit&& emit) {
  const TerminalInfo& info = t.terminals[slot];
  if (info.kind == kNoTerminalKind || !t.terminal_recorded[slot]) return;
  const BoardEntry& board = t.boards[info.board];
  const bool fold = info.kind == kTerminalFoldIp || info.kind == kTerminalFoldOop;
  const int winner = info.kind == kTerminalFoldIp ? kIp : kOop;
  // EVs are chips whatever the utility the solve ran with.
  TerminalInfo chips = info;
  chips.win = {info.chip_stake, info.chip_stake};
  chips.lose = {-info.chip_stake, -info.chip_stake};
  for (int side : {kOop, kIp}) {
    const float* own = t.term_reach(side, slot);
    const float* opp = t.term_reach(1 - side, slot);
    compatible_reach(t, board, side, opp, scratch.weight, scratch.count);
    if (!fold) {
      scratch.value.resize(t.combo_count(side));
      terminal_side_values_with(t, chips, side, opp, scratch.value.data());
    }
    for (uint32_t i : board.sorted_live[side]) {
      if (!(own[i] > 0.0f) || scratch.count[i] <= 0 || !(scratch.weight[i] > 0.0)) continue;
      const double ev = fold ? (side == winner ? info.chip_stake : -info.chip_stake)
                             : scratch.value[i] / scratch.weight[i];
      emit(side, i, ev);
    }
  }
}

// A combo's label ("AhKh") as a number that sorts as the text does.
uint32_t label_order_key(const std::string& label) {
  uint32_t key = 0;
  for (size_t k = 0; k < 4; ++k) {
    key = (key << 8) | static_cast<unsigned char>(k < label.size() ? label[k] : 0);
  }
  return key;
}

// One side's combo labels, and its rows in label order with each label once:
// where two rows share a label (a range can name a hand in both card orders)
// the later row is the one a map keeps.
struct SideLabels {
  std::vector<std::string> label;
  std::vector<uint32_t> key;
  std::vector<uint32_t> rows_in_order;
};

SideLabels side_labels(const std::vector<EngineCombo>& combos) {
  SideLabels out;
  for (const EngineCombo& combo : combos) {
    out.label.push_back(domain::format_card_pair_label(combo.cards));
    out.key.push_back(label_order_key(out.label.back()));
  }
  std::vector<uint32_t> rows(combos.size());
  std::iota(rows.begin(), rows.end(), 0u);
  std::stable_sort(rows.begin(), rows.end(),
                   [&](uint32_t a, uint32_t b) { return out.label[a] < out.label[b]; });
  for (size_t k = 0; k < rows.size(); ++k) {
    if (k + 1 < rows.size() && out.label[rows[k + 1]] == out.label[rows[k]]) continue;
    out.rows_in_order.push_back(rows[k]);
  }
  return out;
}

// Action indices 0..n-1 in the byte order of their decimal texts ("10" before "2").
const std::vector<uint32_t>& actions_in_text_order(uint64_t actions,
                                                   std::vector<std::vector<uint32_t>>& cache) {
  if (cache.size() <= actions) cache.resize(actions + 1);
  std::vector<uint32_t>& order = cache[actions];
  if (order.size() != actions) {
    order.resize(actions);
    std::iota(order.begin(), order.end(), 0u);
    std::sort(order.begin(), order.end(),
              [](uint32_t a, uint32_t b) { return std::to_string(a) < std::to_string(b); });
  }
  return order;
}

// A JSON string's opening quote and escaped text, without the closing quote.
std::string open_json_string(std::string_view text) {
  std::string out;
  json::write_string(out, text);
  out.pop_back();
  return out;
}

void write_strategy_entry(std::string& out, const EngineTables& t, uint64_t n, uint32_t row,
                          const std::string& open_key, const std::string& label,
                          const std::vector<uint32_t>& action_order) {
  const uint64_t actions = t.node_action_counts[n];
  const float* strategy = t.tables.current_strategy.data() + t.tables.node_offsets[n] + row * actions;
  out += open_key;
  out += label;
  out += "\":{";
  for (size_t k = 0; k < action_order.size(); ++k) {
    if (k) out += ',';
    out += '"';
    json::write_u64(out, action_order[k]);
    out += "\":";
    json::write_f64(out, static_cast<double>(strategy[action_order[k]]));
  }
  out += '}';
}

// Writes pieces 0 .. count-1 of a text on all threads and appends them to
// `out` in their order. Each piece puts a ',' before each of its entries; the
// first entry of the whole text drops it.
//
// A first pass writes every piece into a buffer of its thread's own, only to
// learn its length. The text's place is then sized at once and its pages
// faulted in on all threads, and a second pass writes every piece again and
// copies it to its place, also on all threads: filling hundreds of megabytes
// of fresh pages from one thread takes longer than writing twice, and the
// text is never held twice (keeping the pieces instead would).
template <class WritePiece>
void append_pieces_in_order(std::string& out, size_t count, const WritePiece& write_piece) {
  tbb::enumerable_thread_specific<std::string> scratch;
  std::vector<size_t> lengths(count);
  tbb::parallel_for(size_t{0}, count, [&](size_t piece) {
    std::string& text = scratch.local();
    text.clear();
    write_piece(piece, text);
    lengths[piece] = text.size();
  });
  // Where each piece goes, and how much of its head it leaves out.
  std::vector<size_t> offsets(count);
  size_t first = count;
  size_t total = 0;
  for (size_t piece = 0; piece < count; ++piece) {
    offsets[piece] = out.size() + total;
    if (lengths[piece] == 0) continue;
    if (first == count) {
      first = piece;
      lengths[piece] -= 1;
    }
    total += lengths[piece];
  }
  if (total == 0) return;
  const size_t start = out.size();
  // Room for the caller's closing brackets, so the text is never moved.
  reserve_advised(out, start + total + 64);
  populate_pages_in_parallel(out.data() + start, total);
  out.resize(start + total);
  tbb::parallel_for(size_t{0}, count, [&](size_t piece) {
    if (lengths[piece] == 0) return;
    std::string& text = scratch.local();
    text.clear();
    write_piece(piece, text);
    const size_t skip = piece == first ? 1 : 0;
    std::memcpy(out.data() + offsets[piece], text.data() + skip, text.size() - skip);
  });
}

constexpr size_t kStrategyKeysPerPiece = 2048;
constexpr size_t kEvTerminalsPerPiece = 32;

}  // namespace

void release_iteration_tables(SolverEngine& engine) {
  EngineTables& t = engine.flat;
  auto release = [](auto& v) { std::remove_reference_t<decltype(v)>().swap(v); };
  release(t.tables.regrets);
  release(t.tables.strategy_sums);
}

std::string write_strategy_json(const SolverEngine& engine) {
  const EngineTables& t = engine.flat;
  std::array<SideLabels, 2> labels{side_labels(engine.combos(kIp)), side_labels(engine.combos(kOop))};
  std::vector<uint64_t> nodes;
  bool id_with_colon = false;
  for (uint64_t n = 0; n < t.node_count(); ++n) {
    if (t.node_kinds[n] == kKindChance) continue;
    nodes.push_back(n);
    id_with_colon = id_with_colon || t.node_ids[n].find(':') != std::string::npos;
  }
  // Keys are "id:label". With no colon in any id, every key of a node falls
  // between the node's neighbours in "id:" order, so ordering nodes and then
  // labels orders the keys; otherwise the keys are sorted whole.
  // The keys in text order: node by node in `nodes` order, each node's rows in
  // label order, found through each node's first key number, so no list of
  // millions of keys is built; when an id holds a colon, a sorted whole list.
  struct Key {
    uint64_t node;
    uint32_t row;
  };
  std::vector<Key> sorted_keys;
  std::vector<size_t> first_key_of;
  size_t key_count = 0;
  if (!id_with_colon) {
    std::vector<std::string> prefixes(t.node_count());
    for (uint64_t n : nodes) prefixes[n] = t.node_ids[n] + ":";
    std::sort(nodes.begin(), nodes.end(),
              [&](uint64_t a, uint64_t b) { return prefixes[a] < prefixes[b]; });
    first_key_of.reserve(nodes.size() + 1);
    for (uint64_t n : nodes) {
      first_key_of.push_back(key_count);
      key_count += labels[t.acting_side(n)].rows_in_order.size();
    }
    first_key_of.push_back(key_count);
  } else {
    std::vector<std::pair<std::string, Key>> whole;
    for (uint64_t n : nodes) {
      for (uint32_t r : labels[t.acting_side(n)].rows_in_order) {
        whole.push_back({t.node_ids[n] + ":" + labels[t.acting_side(n)].label[r], {n, r}});
      }
    }
    std::sort(whole.begin(), whole.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    sorted_keys.reserve(whole.size());
    for (const auto& [text, key] : whole) sorted_keys.push_back(key);
    key_count = sorted_keys.size();
  }
  // Visits keys [begin, end) in text order.
  auto for_each_key = [&](size_t begin, size_t end, auto&& visit) {
    if (id_with_colon) {
      for (size_t k = begin; k < end; ++k) visit(sorted_keys[k].node, sorted_keys[k].row);
      return;
    }
    // The last node whose keys start at or before `begin`; nodes without
    // rows share their start with the next node and are stepped over.
    size_t i =
        static_cast<size_t>(std::upper_bound(first_key_of.begin(), first_key_of.end(), begin) -
                            first_key_of.begin() - 1);
    for (size_t k = begin; k < end; ++i) {
      const uint64_t n = nodes[i];
      const std::vector<uint32_t>& rows = labels[t.acting_side(n)].rows_in_order;
      for (size_t j = k - first_key_of[i]; j < rows.size() && k < end; ++j, ++k) visit(n, rows[j]);
    }
  };

  // Every action count's order, ready before the pieces share it.
  std::vector<std::vector<uint32_t>> orders;
  for (uint64_t n : nodes) actions_in_text_order(t.node_action_counts[n], orders);

  std::string out;
  out += "{\"data\":{";
  const size_t pieces = (key_count + kStrategyKeysPerPiece - 1) / kStrategyKeysPerPiece;
  append_pieces_in_order(out, pieces, [&](size_t piece, std::string& text) {
    const size_t begin = piece * kStrategyKeysPerPiece;
    const size_t end = std::min(key_count, begin + kStrategyKeysPerPiece);
    text.reserve((end - begin) * 96);
    uint64_t open_node = kNone;
    std::string open_key;
    for_each_key(begin, end, [&](uint64_t node, uint32_t row) {
      if (node != open_node) {
        open_node = node;
        open_key = open_json_string(t.node_ids[node] + ":");
      }
      text += ',';
      write_strategy_entry(text, t, node, row, open_key, labels[t.acting_side(node)].label[row],
                           orders[t.node_action_counts[node]]);
    });
  });
  out += "}}";
  return out;
}

std::string write_ev_json(const SolverEngine& engine) {
  const EngineTables& t = engine.flat;
  std::array<SideLabels, 2> labels{side_labels(engine.combos(kIp)), side_labels(engine.combos(kOop))};
  std::vector<uint64_t> slots(t.terminals.size());
  std::iota(slots.begin(), slots.end(), uint64_t{0});
  std::sort(slots.begin(), slots.end(),
            [&](uint64_t a, uint64_t b) { return t.terminals[a].id < t.terminals[b].id; });
  struct Entry {
    uint32_t key;
    uint32_t seq;
    int side;
    uint32_t combo;
    double value;
  };
  std::string out;
  out += "{\"data\":{";
  const size_t pieces = (slots.size() + kEvTerminalsPerPiece - 1) / kEvTerminalsPerPiece;
  append_pieces_in_order(out, pieces, [&](size_t piece, std::string& text) {
    std::vector<Entry> entries;
    EvScratch scratch;
    const size_t begin = piece * kEvTerminalsPerPiece;
    const size_t end = std::min(slots.size(), begin + kEvTerminalsPerPiece);
    for (size_t s = begin; s < end; ++s) {
      const uint64_t slot = slots[s];
      entries.clear();
      for_each_ev_entry(t, slot, scratch, [&](int side, uint32_t i, double ev) {
        entries.push_back(
            {labels[side].key[i], static_cast<uint32_t>(entries.size()), side, i, ev});
      });
      // A terminal without entries is left out of the map.
      if (entries.empty()) continue;
      std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        return a.key != b.key ? a.key < b.key : a.seq < b.seq;
      });
      text += ',';
      json::write_string(text, t.terminals[slot].id);
      text += ":{";
      bool first_entry = true;
      for (size_t k = 0; k < entries.size(); ++k) {
        // A combo both sides hold keeps the value inserted last.
        if (k + 1 < entries.size() && entries[k + 1].key == entries[k].key) continue;
        if (!first_entry) text += ',';
        first_entry = false;
        json::write_string(text, labels[entries[k].side].label[entries[k].combo]);
        text += ':';
        json::write_f64(text, entries[k].value);
      }
      text += '}';
    }
  });
  out += "}}";
  return out;
}

EVMap build_ev_map(const SolverEngine& engine) {
  EVMap map;
  const EngineTables& t = engine.flat;
  EvScratch scratch;
  for (uint64_t slot = 0; slot < t.terminals.size(); ++slot) {
    const std::string& id = t.terminals[slot].id;
    for_each_ev_entry(t, slot, scratch, [&](int side, uint32_t i, double ev) {
      insert_ev_entry(map, id, domain::format_card_pair_label(engine.combos(side)[i].cards), ev);
    });
  }
  return map;
}

}  // namespace veltraxin::solver::engine
