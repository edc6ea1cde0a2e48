/*
 * Measures how much of its showdown equity each player realises. An all-in equity from the root
 * and the root values under the average strategies are computed side by side on the task pool,
 * then combined with the root pot into equity, EV share and their ratio. A complete board is
 * scored exactly over every pair of compatible combos, using the cached hand ranks. A shorter
 * board is sampled with a fixed seed: combos are drawn in proportion to weight and the missing
 * cards are dealt at random. The cumulative-weight table and the live-card list are also offered
 * to other code.
 */
#include "solver/engine/equity_realization.h"

#include <tbb/parallel_invoke.h>

#include <algorithm>
#include <random>

#include "solver/engine/exploitability.h"
#include "solver/evaluator.h"

namespace veltraxin::solver::engine {
namespace {

uint64_t mask_of(const domain::Combo& combo) {
  return domain::card_bit(combo.first) | domain::card_bit(combo.second);
}

struct EquityFigure {
  double oop_equity = 0.0;
  bool sampled = false;
  uint32_t samples = 0;
};

// Weights each compatible pair by the product of the two combo weights and counts a tie as half a
// win; e.g. pairs of weight 0.5 (win), 0.3 (tie) and 0.2 (loss) give (0.5 + 0.15) / 1.0 = 0.65.
// The ranks come from the engine's board cache.
EquityFigure exact_equity(const SolverEngine& engine) {
  const auto& board = engine.config.spot.board.cards;
  const auto [oop_values, ip_values] = lookup_board_entry(engine, board);
  uint64_t dead = 0;
  for (const auto& card : board) dead |= domain::card_bit(card);
  double total = 0.0;
  double wins = 0.0;
  for (size_t o = 0; o < engine.oop_combos.size(); ++o) {
    const EngineCombo& oc = engine.oop_combos[o];
    const uint64_t om = mask_of(oc.cards);
    if (!(oc.weight > 0.0) || (om & dead)) continue;
    for (size_t i = 0; i < engine.ip_combos.size(); ++i) {
      const EngineCombo& ic = engine.ip_combos[i];
      const uint64_t im = mask_of(ic.cards);
      if (!(ic.weight > 0.0) || (im & dead) || (im & om)) continue;
      const double w = oc.weight * ic.weight;
      total += w;
      if ((*oop_values)[o] > (*ip_values)[i]) {
        wins += w;
      } else if ((*oop_values)[o] == (*ip_values)[i]) {
        wins += w / 2.0;
      }
    }
  }
  // With no compatible pair the equity is 0, not NaN.
  return {total > 0.0 ? wins / total : 0.0, false, 0};
}

// Picks the first entry whose running sum exceeds a uniform draw in [0, total); with running sums
// 0.5, 1.5 and 2.0, a draw of 0.7 picks the second entry. The end check keeps a draw that rounds
// up to the total inside the table.
uint32_t draw_entry(const CumulativeWeights& table, std::mt19937_64& rng) {
  std::uniform_real_distribution<double> draw(0.0, table.total);
  const double x = draw(rng);
  const auto it = std::upper_bound(table.running.begin(), table.running.end(), x);
  const size_t pos = it == table.running.end() ? table.running.size() - 1
                                               : static_cast<size_t>(it - table.running.begin());
  return table.combo[pos];
}

EquityFigure sampled_equity(const SolverEngine& engine) {
  const auto& board = engine.config.spot.board.cards;
  uint64_t dead = 0;
  for (const auto& card : board) dead |= domain::card_bit(card);
  const int to_deal = 5 - static_cast<int>(board.size());
  const std::vector<int> live = collect_live_card_indices(dead, 0, 52);
  // Combos holding a board card cannot be dealt: they stay out of the draw.
  const CumulativeWeights oop = build_cumulative_weights(engine.oop_combos, dead);
  const CumulativeWeights ip = build_cumulative_weights(engine.ip_combos, dead);
  EquityFigure figure{0.0, true, 0};
  if (!(oop.total > 0.0) || !(ip.total > 0.0) || live.empty()) return figure;

  std::mt19937_64 rng(kEquitySamplingSeed);
  std::uniform_int_distribution<size_t> live_pick(0, live.size() - 1);
  std::vector<domain::Card> full_board(board.begin(), board.end());
  double score = 0.0;
  for (uint32_t attempt = 0; attempt < kEquitySamples; ++attempt) {
    const EngineCombo& o = engine.oop_combos[draw_entry(oop, rng)];
    const uint64_t om = mask_of(o.cards);
    const EngineCombo* opponent = nullptr;
    // The opponent is redrawn up to kOpponentDrawTries times until it shares no card with the OOP
    // combo; a sample with no such opponent is dropped and not counted.
    for (int tries = 0; tries < kOpponentDrawTries && !opponent; ++tries) {
      const EngineCombo& candidate = engine.ip_combos[draw_entry(ip, rng)];
      if ((mask_of(candidate.cards) & om) == 0) opponent = &candidate;
    }
    if (!opponent) continue;
    uint64_t used = dead | om | mask_of(opponent->cards);
    full_board.resize(board.size());
    // Cards are picked from the live list with replacement, so picks already in either hand or
    // dealt earlier are skipped; a board still short of five cards after kBoardCardDraws picks
    // drops the sample.
    for (int draws = 0; draws < kBoardCardDraws && static_cast<int>(full_board.size()) < 5;
         ++draws) {
      const int card = live[live_pick(rng)];
      if (used & (uint64_t{1} << card)) continue;
      used |= uint64_t{1} << card;
      full_board.push_back(domain::card_from_index(card));
    }
    if (static_cast<int>(full_board.size() - board.size()) < to_deal) continue;
    const uint64_t ov = evaluate_hand_rank(o.cards, full_board);
    const uint64_t iv = evaluate_hand_rank(opponent->cards, full_board);
    score += ov > iv ? 1.0 : (ov == iv ? 0.5 : 0.0);
    ++figure.samples;
  }
  // Only completed samples enter the mean, so the equity is score over samples, not over
  // kEquitySamples.
  figure.oop_equity = figure.samples > 0 ? score / figure.samples : 0.0;
  return figure;
}

double total_weight(const std::vector<EngineCombo>& combos) {
  double total = 0.0;
  for (const EngineCombo& c : combos) total += c.weight;
  return total;
}

}  // namespace

std::vector<int> collect_live_card_indices(uint64_t mask, int start, int end) {
  std::vector<int> live;
  for (int i = std::max(start, 0); i < end && i < 64; ++i) {
    if ((mask & (uint64_t{1} << i)) == 0) live.push_back(i);
  }
  return live;
}

CumulativeWeights build_cumulative_weights(const std::vector<EngineCombo>& combos, uint64_t dead) {
  CumulativeWeights table;
  for (size_t i = 0; i < combos.size(); ++i) {
    if (!(combos[i].weight > 0.0) || (mask_of(combos[i].cards) & dead)) continue;
    table.total += combos[i].weight;
    table.running.push_back(table.total);
    table.combo.push_back(static_cast<uint32_t>(i));
  }
  return table;
}

std::optional<EquityRealization> sample_equity_realization(const SolverEngine& engine) {
  if (engine.oop_combos.empty() || engine.ip_combos.empty()) return std::nullopt;
  const domain::GameTreeNode* root = engine.config.tree.find(engine.config.tree.root_id);
  if (!root || root->pot == 0) return std::nullopt;
  const double pot = static_cast<double>(root->pot);

  // The equity and the two walks under the average strategies read the
  // engine only, each on its own.
  EquityFigure figure;
  std::pair<double, double> values;
  tbb::parallel_invoke(
      [&] {
        figure = engine.config.spot.board.cards.size() == 5 ? exact_equity(engine)
                                                            : sampled_equity(engine);
      },
      [&] { values = average_strategy_root_values(engine); });
  const double e = figure.oop_equity;
  const auto [v_oop, v_ip] = values;
  // Normalises by the product of the full range weights, including combos blocked by the board;
  // the floor keeps the division finite for zero weights.
  const double norm =
      std::max(total_weight(engine.oop_combos) * total_weight(engine.ip_combos), 1e-12);

  EquityRealization result;
  result.root_pot = pot;
  result.equity_sampled = figure.sampled;
  result.equity_samples = figure.samples;
  result.oop.equity = e;
  result.ip.equity = 1.0 - e;
  // Turns the value per unit of matchup weight into a share of the root pot, shifted by one half
  // so a value of 0 reads as an even split; with pot 100 and a normalised value of +10 the share
  // is 0.6, and with equity 0.5 the realisation is 1.2.
  result.oop.ev_share = v_oop / norm / pot + 0.5;
  result.ip.ev_share = v_ip / norm / pot + 0.5;
  // An equity at or below 1e-9 gives a realisation of 0 instead of dividing by nearly nothing.
  result.oop.realization = e > 1e-9 ? result.oop.ev_share / e : 0.0;
  result.ip.realization = (1.0 - e) > 1e-9 ? result.ip.ev_share / (1.0 - e) : 0.0;
  return result;
}

}  // namespace veltraxin::solver::engine
