#include "solver/engine/output.h"

#include <array>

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

EVMap build_ev_map(const SolverEngine& engine) {
  EVMap map;
  const EngineTables& t = engine.flat;
  std::vector<double> weight;
  std::vector<int64_t> count;
  std::vector<double> value;
  for (uint64_t slot = 0; slot < t.terminals.size(); ++slot) {
    const TerminalInfo& info = t.terminals[slot];
    if (info.kind == kNoTerminalKind || !t.terminal_recorded[slot]) continue;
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
      compatible_reach(t, board, side, opp, weight, count);
      if (!fold) {
        value.resize(t.combo_count(side));
        terminal_side_values_with(t, chips, side, opp, value.data());
      }
      const auto& combos = engine.combos(side);
      for (uint32_t i : board.sorted_live[side]) {
        if (!(own[i] > 0.0f) || count[i] <= 0 || !(weight[i] > 0.0)) continue;
        const double ev =
            fold ? (side == winner ? info.chip_stake : -info.chip_stake) : value[i] / weight[i];
        insert_ev_entry(map, info.id, domain::format_card_pair_label(combos[i].cards), ev);
      }
    }
  }
  return map;
}

}  // namespace veltraxin::solver::engine
