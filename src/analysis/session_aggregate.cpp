/*
 * Sums the stored hand rows into one session total, derives the per-hand and per-decision
 * averages, then reorders the same rows by loss and keeps only the costliest top_n.
 */
#include "analysis/session_aggregate.h"

#include <algorithm>

namespace veltraxin::analysis {

SessionAggregate aggregate_session(std::vector<TopLossHand> rows, std::uint64_t top_n) {
  SessionAggregate out;
  for (const TopLossHand& row : rows) {
    ++out.total_hands;
    ++out.hands_by_kind[row.kind];
    out.total_decisions += row.total_decisions;
    out.total_unmatched_decisions += row.unmatched_decisions;
    out.total_ev_loss_mbb_per_100 += row.total_ev_loss_mbb_per_100;
  }
  // Both averages stay 0 on empty input instead of dividing by zero; e.g. a total of -300 over 3
  // hands and 12 decisions gives -100 per hand and -25 per decision.
  if (out.total_hands != 0) {
    out.avg_ev_loss_per_hand =
        out.total_ev_loss_mbb_per_100 / static_cast<double>(out.total_hands);
  }
  if (out.total_decisions != 0) {
    out.avg_ev_loss_per_decision =
        out.total_ev_loss_mbb_per_100 / static_cast<double>(out.total_decisions);
  }
  // Losses are negative: ascending order puts the largest loss first.
  std::stable_sort(rows.begin(), rows.end(), [](const TopLossHand& a, const TopLossHand& b) {
    return a.total_ev_loss_mbb_per_100 < b.total_ev_loss_mbb_per_100;
  });
  // A top_n of 0 leaves no hands.
  if (rows.size() > top_n) rows.resize(static_cast<std::size_t>(top_n));
  out.top_loss_hands = std::move(rows);
  return out;
}

}  // namespace veltraxin::analysis
